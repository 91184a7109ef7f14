// A thread created suspended, with its own stop request. It is never killed:
// its procedure ends by returning, and the owner waits for that.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/stop_signal.h"

class WorkerThread {
  public:
    using Procedure = uint32_t (*)(void* argument);

    // Null when the thread cannot be created. The procedure runs after Resume().
    static std::unique_ptr<WorkerThread> CreateSuspended(Procedure procedure, void* argument);

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Resumes a thread never resumed (so that it ends at once), then waits for its end.
    ~WorkerThread();

    void Resume();
    StopSignal& Stop() { return m_stop; }
    // Waits for the procedure's end; returns its result.
    uint32_t Join();
    // Waits at most `timeoutMs` for the procedure's end; true once it has ended.
    bool WaitForEnd(uint32_t timeoutMs);

  private:
    WorkerThread() = default;

    StopSignal m_stop;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_bResumed = false;
    std::condition_variable m_endedSignal;
    bool m_bEnded = false;
    uint32_t m_nExitCode = 0;
    std::thread m_thread;
};
