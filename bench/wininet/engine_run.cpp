/*
 * Runs one CDownloader job and turns its notifications into times measured from just before Start.
 * The sink's callback fills the figures under a mutex, while RunEngine sleeps on a condition
 * variable until an outcome arrives.
 */
#include "engine_run.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "download/downloader.h"
#include "download/notifications.h"
#include "private_bytes.h"
#include "support/notify_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

// A FILETIME counts units of 100 ns in two 32-bit halves: 25000000 units are 2.5 s.
double Seconds(const FILETIME& time) {
    return ((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}

}  // namespace

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

EngineFigures RunEngine(const std::string& root, const std::string& list,
                        const std::string& appDir) {
    const uint32_t process = RegisterNotification(kMsgProcess);
    const uint32_t lock = RegisterNotification(kMsgLock);
    const uint32_t finish = RegisterNotification(kMsgFinish);
    std::mutex mutex;
    std::condition_variable finished;
    EngineFigures figures;
    double cpuAtStart = 0;
    Clock::time_point start;
    NotifySink sink([&](uint32_t id, intptr_t value) {
        std::lock_guard<std::mutex> guard(mutex);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Each progress post overwrites the last, so the final one stands.
        if (id == process) figures.fetchMs = ms;
        if (id == lock) {
            figures.transferMs = ms;
            figures.transferCpuSeconds = ProcessCpuSeconds() - cpuAtStart;
        }
        if (id == finish) {
            figures.endMs = ms;
            figures.endCpuSeconds = ProcessCpuSeconds() - cpuAtStart;
            // The wait below ends on an outcome of 0 or more; the initial -1 means still running.
            figures.outcome = static_cast<int>(value);
            finished.notify_all();
        }
    });
    CDownloader job;
    job.m_options.pauseMs = 0;
    job.m_options.startServer = 0;
    figures.privateBytesBefore = PrivateBytes();
    // Started before the clock, so that creating the sampling thread is not timed. The baselines
    // follow, and must be set before Start because the callback subtracts them.
    PrivateBytesPeak peak;
    cpuAtStart = ProcessCpuSeconds();
    start = Clock::now();
    if (!job.Start(root.c_str(), list.c_str(), appDir.c_str(), sink.Target())) return figures;
    std::unique_lock<std::mutex> guard(mutex);
    // After five minutes without an end the outcome stays -1. On return the lock is released
    // first, then the job is destroyed before the sink it posts to.
    finished.wait_for(guard, std::chrono::minutes(5), [&] { return figures.outcome >= 0; });
    figures.peakPrivateBytes = peak.Peak();
    return figures;
}
