// Runs the blocking calls of one HTTP attempt on a thread of their own, so the
// caller can stop waiting at once when a stop comes or a call passes its time
// limit. WinInet documents that closing a handle cancels a call blocked on
// it, but Wine's WinInet lets such a call run on, and takes no receive
// time-out either: waiting here is what keeps both promises. A call left
// behind finishes on its own thread, touching only what it was given.
//
// The hand-off uses the system's own lock and condition variable (see
// srw_lock.h).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class StopSignal;

class CallRunner {
  public:
    // kReady: the call runs on, but what the caller waits for is there.
    enum class Outcome { kDone, kReady, kStopped, kTimedOut };

    CallRunner();
    // Joins an idle thread; one with a call still running, left behind or
    // not, ends after that call.
    ~CallRunner();
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;

    // Runs `call` on the thread and waits until it returns, `stop` is
    // requested, or `limitMs` pass. `call` must hold everything it touches:
    // after any outcome but kDone it may still be running. Once a call has
    // been left behind, every later Run fails at once.
    Outcome Run(std::function<void()> call, StopSignal& stop, uint32_t limitMs);

    // Hands `call` to the thread without waiting for it; false once a call
    // was left behind or a stop came. Only when Idle().
    bool Start(std::function<void()> call, StopSignal& stop);
    // Waits for the started call as Run does, and besides asks `ready` every
    // `pollMs`: kReady when it holds, the call running on. The call is left
    // behind on kStopped and kTimedOut only.
    Outcome Wait(StopSignal& stop, uint32_t limitMs, uint32_t pollMs,
                 const std::function<bool()>& ready);
    // No call is running.
    bool Idle() const;

    // Called from inside a call that will not return: its Run returns kDone
    // now, and the thread is left behind.
    static void ReleaseCaller();

    // Called from inside a call: the limit its caller waits with starts
    // anew, `limitMs` from now.
    static void RestartLimit(uint32_t limitMs);

    // Called from inside a call: a caller waiting with `ready` asks it now
    // rather than at its next poll.
    static void WakeCaller();

  private:
    struct Shared {
        SRWLOCK lock = SRWLOCK_INIT;
        CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
        std::function<void()> pending;
        std::chrono::steady_clock::time_point deadline;
        bool limitRestarted = false;  // by the running call, since it started
        uint64_t issued = 0;
        uint64_t finished = 0;
        bool quit = false;
        bool parked = false;
    };

    static void Serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    bool m_abandoned = false;
    std::thread m_thread;
};
