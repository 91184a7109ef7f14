// The stop request of a worker thread. Blocking calls of the worker register a
// waker so that a stop made on another thread interrupts them at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class StopWaker {
  public:
    // Called on the stopping thread; must not block and must be thread-safe.
    virtual void Wake() = 0;

  protected:
    ~StopWaker() = default;
};

class StopSignal {
  public:
    void RequestStop();
    bool IsStopRequested() const { return m_stopped.load(std::memory_order_acquire); }

    // Sleeps for `ms` milliseconds or until a stop is requested.
    // Returns false when the sleep was cut short by a stop.
    bool SleepFor(uint32_t ms);

    // A waker added after the stop is woken at once.
    void AddWaker(StopWaker* waker);
    void RemoveWaker(StopWaker* waker);

  private:
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::vector<StopWaker*> m_wakers;
};
