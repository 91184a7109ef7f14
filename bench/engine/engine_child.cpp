/*
 * Runs one upgrade through CDownloader in the current process and prints its figures as one line
 * that can be read back from a log. The handler stamps times and CPU use under a mutex, while the
 * starting thread waits on a condition variable for the finish message. The stamps then become
 * durations, the worker is joined and the line is printed. Printing and parsing use the same
 * fields in the same order and must change together.
 */
#include "engine_child.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "download/downloader.h"
#include "download/notifications.h"
#include "platform/notify.h"
#include "platform/posix/notify_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Scans /proc/self/status word by word: a line `VmHWM: 5324 kB` yields 5324, the highest resident
// size so far. Gives -1 when no such line is read.
long PeakRssKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long kib = 0;
        if (key == "VmHWM:" && status >> kib) return kib;
    }
    return -1;
}

double CpuSecondsOfProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double MsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

// Exit codes: 0 for outcome 1, 1 for another outcome, 2 when Start fails, 3 when no finish message
// comes within five minutes. The last two print no figures.
int RunEngineChild(const char* root, const char* list, const char* appDir) {
    const uint32_t process = RegisterNotification(kMsgProcess);
    const uint32_t lock = RegisterNotification(kMsgLock);
    const uint32_t finish = RegisterNotification(kMsgFinish);
    std::mutex mutex;
    std::condition_variable finished;
    ChildFigures figures;
    double cpuAtStart = 0;
    Clock::time_point fetched;
    Clock::time_point locked;
    Clock::time_point ended;
    NotifyReceiver receiver([&](uint32_t id, intptr_t value) {
        std::lock_guard<std::mutex> guard(mutex);
        if (id == process) {
            ++figures.progressPosts;
            // Overwritten by each progress post, so the last one stands.
            fetched = Clock::now();
        }
        if (id == lock) {
            locked = Clock::now();
            figures.transferCpuSeconds = CpuSecondsOfProcess() - cpuAtStart;
        }
        if (id == finish) {
            ended = Clock::now();
            figures.totalCpuSeconds = CpuSecondsOfProcess() - cpuAtStart;
            figures.outcome = static_cast<int>(value);
            finished.notify_all();
        }
        return true;
    });
    CDownloader job;
    job.m_options.pauseMs = 0;
    job.m_options.startServer = 0;
    // A server that announces a body and sends nothing is left after a short wait.
    job.m_options.stallTimeoutMs = 2000;
    cpuAtStart = CpuSecondsOfProcess();
    const Clock::time_point start = Clock::now();
    if (!job.Start(root, list, appDir, receiver.Target())) return 2;
    {
        std::unique_lock<std::mutex> guard(mutex);
        // outcome starts at -1, so the wait also ends at once if the finish message came before it
        // began.
        if (!finished.wait_for(guard, std::chrono::minutes(5),
                               [&] { return figures.outcome >= 0; })) {
            return 3;
        }
        figures.fetchMs = MsSince(start, fetched);
        figures.transferMs = MsSince(start, locked);
        figures.totalMs = MsSince(start, ended);
    }
    // Joined first, so that the peak covers the worker's whole life.
    job.m_hThread->Join();
    figures.peakRssKib = PeakRssKib();
    std::printf(
        "figures fetch_ms=%.1f transfer_ms=%.1f total_ms=%.1f transfer_cpu_s=%.3f "
        "total_cpu_s=%.3f progress_posts=%d peak_rss_kib=%ld outcome=%d\n",
        figures.fetchMs, figures.transferMs, figures.totalMs, figures.transferCpuSeconds,
        figures.totalCpuSeconds, figures.progressPosts, figures.peakRssKib, figures.outcome);
    return figures.outcome == 1 ? 0 : 1;
}

// Starts at the last `figures ` in the output, so other text may precede it. A line cut short
// converts fewer than eight fields and gives false, with the fields read by then already
// overwritten.
bool ParseChildFigures(const std::string& output, ChildFigures* figures) {
    const size_t at = output.rfind("figures ");
    if (at == std::string::npos) return false;
    return std::sscanf(output.c_str() + at,
                       "figures fetch_ms=%lf transfer_ms=%lf total_ms=%lf transfer_cpu_s=%lf "
                       "total_cpu_s=%lf progress_posts=%d peak_rss_kib=%ld outcome=%d",
                       &figures->fetchMs, &figures->transferMs, &figures->totalMs,
                       &figures->transferCpuSeconds, &figures->totalCpuSeconds,
                       &figures->progressPosts, &figures->peakRssKib, &figures->outcome) == 8;
}
