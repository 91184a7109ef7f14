// The private memory this process holds, sampled while a run goes on.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

// This process's private bytes now; 0 when they cannot be had.
size_t PrivateBytes();

// Samples PrivateBytes() every few milliseconds from its construction to its
// destruction, keeping the most seen.
class PrivateBytesPeak {
  public:
    PrivateBytesPeak();
    ~PrivateBytesPeak();
    PrivateBytesPeak(const PrivateBytesPeak&) = delete;
    PrivateBytesPeak& operator=(const PrivateBytesPeak&) = delete;

    size_t Peak() const { return m_peak.load(); }

  private:
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_peak{0};
    std::thread m_thread;
};
