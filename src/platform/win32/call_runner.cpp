#include "platform/win32/call_runner.h"

#include <chrono>

#include "platform/stop_signal.h"

namespace {

// Wakes the caller's wait when the stop is requested.
class WaitWaker : public StopWaker {
  public:
    WaitWaker(std::mutex& mutex, std::condition_variable& changed)
        : m_mutex(mutex), m_changed(changed) {}
    void Wake() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }

  private:
    std::mutex& m_mutex;
    std::condition_variable& m_changed;
};

// The runner whose call this thread is running.
thread_local std::shared_ptr<void> t_current;

}  // namespace

CallRunner::CallRunner() : m_shared(std::make_shared<Shared>()) {
    m_thread = std::thread(&CallRunner::Serve, m_shared);
}

CallRunner::~CallRunner() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->quit = true;
        m_shared->changed.notify_all();
    }
    if (m_abandoned) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

void CallRunner::Serve(std::shared_ptr<Shared> shared) {
    t_current = shared;
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->pending || shared->quit; });
        if (!shared->pending) return;
        std::function<void()> call = std::move(shared->pending);
        shared->pending = nullptr;
        lock.unlock();
        call();
        call = nullptr;
        lock.lock();
        ++shared->finished;
        shared->changed.notify_all();
    }
}

void CallRunner::ReleaseCaller() {
    auto* shared = static_cast<Shared*>(t_current.get());
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->parked = true;
    shared->finished = shared->issued;
    shared->changed.notify_all();
}

void CallRunner::RestartLimit(uint32_t limitMs) {
    auto* shared = static_cast<Shared*>(t_current.get());
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    shared->changed.notify_all();
}

CallRunner::Outcome CallRunner::Run(std::function<void()> call, StopSignal& stop,
                                    uint32_t limitMs) {
    if (m_abandoned || stop.IsStopRequested()) return Outcome::kStopped;
    WaitWaker waker(m_shared->mutex, m_shared->changed);
    stop.AddWaker(&waker);
    bool done;
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        m_shared->pending = std::move(call);
        m_shared->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const uint64_t ticket = ++m_shared->issued;
        m_shared->changed.notify_all();
        // The call may move the deadline while it runs.
        while (m_shared->finished < ticket && !stop.IsStopRequested() &&
               std::chrono::steady_clock::now() < m_shared->deadline) {
            m_shared->changed.wait_until(lock, m_shared->deadline);
        }
        done = m_shared->finished >= ticket;
        m_abandoned = m_shared->parked;
    }
    stop.RemoveWaker(&waker);
    if (done) return Outcome::kDone;
    m_abandoned = true;
    return stop.IsStopRequested() ? Outcome::kStopped : Outcome::kTimedOut;
}
