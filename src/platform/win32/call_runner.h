// Runs the blocking calls of one HTTP attempt on a thread of their own, so the
// caller can stop waiting at once when a stop comes or a call passes its time
// limit. WinInet documents that closing a handle cancels a call blocked on
// it, but Wine's WinInet lets such a call run on, and takes no receive
// time-out either: waiting here is what keeps both promises. A call left
// behind finishes on its own thread, touching only what it was given.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class StopSignal;

class CallRunner {
  public:
    enum class Outcome { kDone, kStopped, kTimedOut };

    CallRunner();
    // Joins an idle thread; one with a call left behind ends after that call.
    ~CallRunner();
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;

    // Runs `call` on the thread and waits until it returns, `stop` is
    // requested, or `limitMs` pass. `call` must hold everything it touches:
    // after any outcome but kDone it may still be running. Once a call has
    // been left behind, every later Run fails at once.
    Outcome Run(std::function<void()> call, StopSignal& stop, uint32_t limitMs);

    // Called from inside a call that will not return: its Run returns kDone
    // now, and the thread is left behind.
    static void ReleaseCaller();

    // Called from inside a call: its Run's limit starts anew, `limitMs` from now.
    static void RestartLimit(uint32_t limitMs);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> pending;
        std::chrono::steady_clock::time_point deadline;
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
