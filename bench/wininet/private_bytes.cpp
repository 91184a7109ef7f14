#include "private_bytes.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "wine_host.h"

namespace {

// Each sample reads a file through the wineserver: not too often.
constexpr auto kSampleEvery = std::chrono::milliseconds(20);

}  // namespace

// Under Wine, whose process counters stand still, the anonymous memory Linux
// counts for the process; on Windows the commit charge, the private memory
// the system has committed for it.
size_t PrivateBytes() {
    static const std::string status = OwnLinuxStatusPath();
    if (!status.empty()) return LinuxAnonymousBytes(status);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

PrivateBytesPeak::PrivateBytesPeak()
    : m_peak(PrivateBytes()), m_thread([this] {
          while (!m_stopping.load()) {
              m_peak.store(std::max(m_peak.load(), PrivateBytes()));
              std::this_thread::sleep_for(kSampleEvery);
          }
      }) {}

PrivateBytesPeak::~PrivateBytesPeak() {
    m_stopping.store(true);
    m_thread.join();
}
