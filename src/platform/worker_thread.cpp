#include "platform/worker_thread.h"

#include <chrono>
#include <system_error>

std::unique_ptr<WorkerThread> WorkerThread::CreateSuspended(Procedure procedure, void* argument) {
    std::unique_ptr<WorkerThread> worker(new WorkerThread());
    WorkerThread* self = worker.get();
    try {
        self->m_thread = std::thread([self, procedure, argument] {
            {
                std::unique_lock<std::mutex> lock(self->m_mutex);
                self->m_resumed.wait(lock, [self] { return self->m_bResumed; });
            }
            // A thread that is torn down before it was ever resumed never runs its procedure.
            if (!self->m_stop.IsStopRequested()) self->m_nExitCode = procedure(argument);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_bEnded = true;
            self->m_endedSignal.notify_all();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

WorkerThread::~WorkerThread() {
    bool resumed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        resumed = m_bResumed;
    }
    if (!resumed) {
        m_stop.RequestStop();
        Resume();
    }
    Join();
}

void WorkerThread::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bResumed = true;
    m_resumed.notify_all();
}

bool WorkerThread::WaitForEnd(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_endedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_bEnded; });
}

uint32_t WorkerThread::Join() {
    if (m_thread.joinable()) m_thread.join();
    return m_nExitCode;
}
