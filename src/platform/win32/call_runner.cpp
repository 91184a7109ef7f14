/*
 * Hands one call at a time to a worker thread and lets the caller give up waiting for it. Start
 * stores the call and counts it as issued, Serve runs it and counts it as finished, and Wait
 * compares the two counts under the shared lock. Both sides hold the shared state by shared_ptr,
 * so a thread left behind can still use it after the runner is gone.
 */
#include "platform/win32/call_runner.h"

#include <algorithm>
#include <chrono>

#include "platform/stop_signal.h"
#include "platform/win32/srw_lock.h"

namespace {

// Wakes the caller's wait when the stop is requested.
class WaitWaker : public StopWaker {
  public:
    WaitWaker(SRWLOCK& lock, CONDITION_VARIABLE& changed) : m_lock(lock), m_changed(changed) {}
    void Wake() override {
        // Taking the lock keeps the wake from falling between the waiter's look at the stop flag
        // and its sleep, where it would be lost.
        ExclusiveLock hold(m_lock);
        WakeAllConditionVariable(&m_changed);
    }

  private:
    SRWLOCK& m_lock;
    CONDITION_VARIABLE& m_changed;
};

// The runner whose call this thread is running, kept alive by Serve. A plain
// pointer: mingw's thread_local objects with a destructor can outlive their
// storage at a thread's end and crash it.
thread_local void* t_current = nullptr;

}  // namespace

CallRunner::CallRunner() : m_shared(std::make_shared<Shared>()) {
    m_thread = std::thread(&CallRunner::Serve, m_shared);
}

CallRunner::~CallRunner() {
    bool running;
    {
        ExclusiveLock hold(m_shared->lock);
        m_shared->quit = true;
        // Also true for a call handed over but not yet picked up.
        running = m_shared->finished < m_shared->issued;
        WakeAllConditionVariable(&m_shared->changed);
    }
    // A call nobody waits for any more may wait for a server as long as it likes.
    if (m_abandoned || running) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

void CallRunner::Serve(std::shared_ptr<Shared> shared) {
    t_current = shared.get();
    AcquireSRWLockExclusive(&shared->lock);
    for (;;) {
        while (!shared->pending && !shared->quit) {
            SleepConditionVariableSRW(&shared->changed, &shared->lock, INFINITE, 0);
        }
        // A pending call is run even after `quit`; the thread ends when none is left.
        if (!shared->pending) break;
        std::function<void()> call = std::move(shared->pending);
        shared->pending = nullptr;
        // The call runs unlocked, so that its caller can time out and the call itself can use
        // ReleaseCaller, RestartLimit and WakeCaller, which take this lock.
        ReleaseSRWLockExclusive(&shared->lock);
        call();
        // What the call captured is released before it counts as finished, so a caller that sees
        // it finished through this path finds the captures gone.
        call = nullptr;
        AcquireSRWLockExclusive(&shared->lock);
        ++shared->finished;
        WakeAllConditionVariable(&shared->changed);
    }
    ReleaseSRWLockExclusive(&shared->lock);
}

void CallRunner::ReleaseCaller() {
    auto* shared = static_cast<Shared*>(t_current);
    ExclusiveLock hold(shared->lock);
    // Wait turns `parked` into m_abandoned, so no later call is queued behind this one and the
    // destructor detaches although the counts match.
    shared->parked = true;
    shared->finished = shared->issued;
    WakeAllConditionVariable(&shared->changed);
}

void CallRunner::RestartLimit(uint32_t limitMs) {
    auto* shared = static_cast<Shared*>(t_current);
    ExclusiveLock hold(shared->lock);
    shared->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    shared->limitRestarted = true;
    // The waiter sleeps by the old deadline and must wake to work out the new one.
    WakeAllConditionVariable(&shared->changed);
}

void CallRunner::WakeCaller() {
    auto* shared = static_cast<Shared*>(t_current);
    ExclusiveLock hold(shared->lock);
    WakeAllConditionVariable(&shared->changed);
}

CallRunner::Outcome CallRunner::Run(std::function<void()> call, StopSignal& stop,
                                    uint32_t limitMs) {
    if (!Start(std::move(call), stop)) return Outcome::kStopped;
    return Wait(stop, limitMs, 0, nullptr);
}

bool CallRunner::Start(std::function<void()> call, StopSignal& stop) {
    if (m_abandoned || stop.IsStopRequested()) return false;
    ExclusiveLock hold(m_shared->lock);
    m_shared->pending = std::move(call);
    // Cleared before the thread can take the call, so a restart made by the previous call does not
    // count for this one.
    m_shared->limitRestarted = false;
    ++m_shared->issued;
    WakeAllConditionVariable(&m_shared->changed);
    return true;
}

bool CallRunner::Idle() const {
    ExclusiveLock hold(m_shared->lock);
    return m_shared->finished >= m_shared->issued;
}

CallRunner::Outcome CallRunner::Wait(StopSignal& stop, uint32_t limitMs, uint32_t pollMs,
                                     const std::function<bool()>& ready) {
    using Clock = std::chrono::steady_clock;
    WaitWaker waker(m_shared->lock, m_shared->changed);
    // Added before the shared lock is taken: RequestStop holds the signal's mutex while Wake takes
    // the shared lock, and the opposite order here could deadlock.
    stop.AddWaker(&waker);
    Outcome outcome;
    {
        ExclusiveLock hold(m_shared->lock);
        // A limit the call has already restarted stands; the call may also
        // restart it while this waits.
        if (!m_shared->limitRestarted) {
            m_shared->deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        }
        for (;;) {
            // Rounded up, so 0.4 ms left sleeps 1 ms instead of counting as timed out.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(m_shared->deadline - Clock::now());
            // Checked first: a call that finished just as the stop or the limit came is still
            // reported as done.
            if (m_shared->finished >= m_shared->issued) {
                outcome = Outcome::kDone;
            } else if (stop.IsStopRequested()) {
                outcome = Outcome::kStopped;
            } else if (left.count() <= 0) {
                outcome = Outcome::kTimedOut;
            } else if (ready && ready()) {
                outcome = Outcome::kReady;
            } else {
                // With 250 ms left and a poll of 100 this sleeps 100, 100 and then 50; an early
                // wake merely repeats the checks.
                const DWORD sleepMs = static_cast<DWORD>(
                    ready ? std::min<int64_t>(left.count(), pollMs) : left.count());
                SleepConditionVariableSRW(&m_shared->changed, &m_shared->lock, sleepMs, 0);
                continue;
            }
            break;
        }
        m_abandoned = m_shared->parked;
    }
    stop.RemoveWaker(&waker);
    if (outcome == Outcome::kStopped || outcome == Outcome::kTimedOut) m_abandoned = true;
    return outcome;
}
