/*
 * Carries a stop from one thread to sleepers and registered wakers. The flag is set under the
 * mutex, so a sleeper cannot miss the notification between its check and its wait.
 */
#include "platform/stop_signal.h"

#include <algorithm>
#include <chrono>

void StopSignal::RequestStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped.store(true, std::memory_order_release);
    for (StopWaker* waker : m_wakers) waker->Wake();
    m_wakeup.notify_all();
}

bool StopSignal::SleepFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wakeup.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return IsStopRequested(); });
}

void StopSignal::AddWaker(StopWaker* waker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakers.push_back(waker);
    if (IsStopRequested()) waker->Wake();
}

// Wake runs under the same mutex, so once this returns the waker may be destroyed.
void StopSignal::RemoveWaker(StopWaker* waker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wakers.erase(std::remove(m_wakers.begin(), m_wakers.end(), waker), m_wakers.end());
}
