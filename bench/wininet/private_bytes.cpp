#include "private_bytes.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(5);

}  // namespace

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        return 0;
    }
    return counters.PrivateUsage;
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
