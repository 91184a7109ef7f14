// The engine's figures on one 512 MiB file served by nginx on loopback:
// throughput and CPU time against `curl -s -o`, peak memory of a run,
// progress posts per file, and how fast a stop ends a stalled read.
//
// Receiving into fresh memory costs what the system charges for a first
// touch, which depends on the machine's state, so every figure is taken in
// two states, in interleaved rounds:
// - cold: the run starts after the machine has been left idle for a few
//   seconds; a virtual machine that hands freed memory back to its host
//   (free page reporting, as here) has then done so, and every fresh page of
//   the run is first provided by the host;
// - warm: the run starts right after a child process wrote and freed 1 GiB
//   in large pages, so fresh pages come from memory the system has just used.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "engine_child.h"
#include "platform/memory_advice.h"
#include "stop_latency.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFileBytes = 512u << 20;
constexpr int kRounds = 5;
constexpr int kChildTimeoutMs = 5 * 60 * 1000;
// Free page reporting hands freed memory back after about two seconds.
constexpr auto kColdIdle = std::chrono::seconds(5);
constexpr size_t kWarmBytes = size_t{1} << 30;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SelfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    return path;
}

enum class MemoryState { kCold, kWarm };
const char* const kStateNames[] = {"cold", "warm"};

// Writes kWarmBytes in large pages, as the engine's buffer has them, and
// frees them by ending.
int WarmMemoryChild() {
    void* block =
        mmap(nullptr, kWarmBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return 1;
    AdviseLargeBuffer(block, kWarmBytes);
    std::memset(block, 1, kWarmBytes);
    return 0;
}

void Prepare(MemoryState state, const std::string& dir) {
    if (state == MemoryState::kCold) {
        std::this_thread::sleep_for(kColdIdle);
    } else {
        RunChild({SelfPath(), "--warm-memory"}, dir + "/warm.log", kChildTimeoutMs);
    }
}

double CpuSecondsOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timed {
    double ms = -1;
    double cpuSeconds = 0;
};

// `curl -s -o` in a fresh process.
Timed TimedCurl(const std::string& url, const std::string& out, const std::string& log) {
    Timed timed;
    const double cpuBefore = CpuSecondsOfChildren();
    const Clock::time_point start = Clock::now();
    if (!RunChild({"/usr/bin/curl", "-s", "-o", out, url}, log, kChildTimeoutMs)) return timed;
    timed.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timed.cpuSeconds = CpuSecondsOfChildren() - cpuBefore;
    fs::remove(out);
    return timed;
}

// The figures of one run in a fresh process; its outcome is among them.
bool EngineRun(const std::string& root, const std::string& list, const std::string& dir,
               ChildFigures* figures) {
    const std::string appDir = dir + "/app/";
    const std::string log = dir + "/child.log";
    fs::create_directories(appDir);
    fs::remove(log);
    RunChild({SelfPath(), "--engine-run", root, list, appDir}, log, kChildTimeoutMs);
    fs::remove_all(appDir);
    return ParseChildFigures(ReadAll(log), figures);
}

double MiBPerSecond(double ms) { return (kFileBytes / 1048576.0) / (ms / 1000.0); }
double PerGiB(double seconds) { return seconds * (1024.0 / (kFileBytes >> 20)); }

struct StateFigures {
    std::vector<double> curlMs, curlCpu, engineMs, fetchMs, engineCpu, ratios;
    // The same file listed with its MD5: into the store, digest as it arrives.
    std::vector<double> checkedMs, checkedFetchMs, checkedCpu, checkedRatios;
    long peakRssKib = 0;
    long checkedPeakRssKib = 0;
    int progressPosts = 0;
};

void Report(const char* name, const StateFigures& f) {
    const double curl = Median(f.curlMs);
    const double engine = Median(f.engineMs);
    std::printf("%s memory, median of %zu interleaved rounds:\n", name, f.curlMs.size());
    std::printf("  curl -s -o:          %8.1f ms  %7.1f MiB/s  CPU %.2f s/GiB\n", curl,
                MiBPerSecond(curl), PerGiB(Median(f.curlCpu)));
    std::printf("  engine fetch:        %8.1f ms  %7.1f MiB/s (Start to the last progress post)\n",
                Median(f.fetchMs), MiBPerSecond(Median(f.fetchMs)));
    std::printf(
        "  engine fetch+write:  %8.1f ms  %7.1f MiB/s  CPU %.2f s/GiB (Start to "
        "DownMsg_Lock)\n",
        engine, MiBPerSecond(engine), PerGiB(Median(f.engineCpu)));
    std::printf("  throughput ratio (engine/curl): median %.2f, rounds", Median(f.ratios));
    for (double ratio : f.ratios) std::printf(" %.2f", ratio);
    std::printf(" (goal >= 1.0)\n");
    std::printf("  CPU ratio (engine/curl): %.2f (goal <= 1.2)\n",
                Median(f.engineCpu) / Median(f.curlCpu));
    std::printf("  peak RSS of a run: %.1f MiB for a %u MiB file (goal <= %u MiB)\n",
                f.peakRssKib / 1024.0, kFileBytes >> 20, (kFileBytes >> 20) + 16);
    std::printf("  progress posts per file: %d (goal <= 102)\n", f.progressPosts);
    std::printf("  with the MD5 listed (kept for continuing, digest taken as it arrives):\n");
    std::printf("    fetch:             %8.1f ms  %7.1f MiB/s, ratio (engine/curl) median %.2f\n",
                Median(f.checkedFetchMs), MiBPerSecond(Median(f.checkedFetchMs)),
                Median(f.checkedRatios));
    std::printf("    fetch+write+MD5:   %8.1f ms  %7.1f MiB/s  CPU %.2f s/GiB (to DownMsg_Lock)\n",
                Median(f.checkedMs), MiBPerSecond(Median(f.checkedMs)),
                PerGiB(Median(f.checkedCpu)));
    std::printf("    peak RSS of a run: %.1f MiB\n", f.checkedPeakRssKib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--engine-run") {
        return RunEngineChild(argv[2], argv[3], argv[4]);
    }
    if (argc == 2 && std::string(argv[1]) == "--warm-memory") return WarmMemoryChild();
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    if (!nginx->WriteFile("big.bin", PseudoRandomBody(kFileBytes))) return 1;
    const std::string dir =
        fs::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
    fs::create_directories(dir + "/tmp");
    // The engine's downloads and curl's output go to the same disk.
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    const std::string url = nginx->HttpRoot() + "big.bin";
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);

    TimedCurl(url, dir + "/curl.out", dir + "/curl.log");  // warms the page cache
    const std::string checkedList =
        "big.bin," + std::to_string(kFileBytes) + "," + Md5HexOf(PseudoRandomBody(kFileBytes));
    StateFigures figures[2];
    for (int round = 0; round < kRounds; ++round) {
        for (MemoryState state : {MemoryState::kCold, MemoryState::kWarm}) {
            StateFigures& f = figures[static_cast<int>(state)];
            Prepare(state, dir);
            const Timed curl = TimedCurl(url, dir + "/curl.out", dir + "/curl.log");
            if (curl.ms < 0) {
                std::fprintf(stderr, "curl failed\n");
                return 1;
            }
            Prepare(state, dir);
            ChildFigures run;
            if (!EngineRun(root, "big.bin,1,", dir, &run) || run.outcome != 1) {
                std::fprintf(stderr, "the engine's run failed\n");
                return 1;
            }
            f.curlMs.push_back(curl.ms);
            f.curlCpu.push_back(curl.cpuSeconds);
            f.engineMs.push_back(run.transferMs);
            f.fetchMs.push_back(run.fetchMs);
            f.engineCpu.push_back(run.transferCpuSeconds);
            f.ratios.push_back(curl.ms / run.transferMs);
            f.peakRssKib = std::max(f.peakRssKib, run.peakRssKib);
            f.progressPosts = std::max(f.progressPosts, run.progressPosts);
            Prepare(state, dir);
            ChildFigures checked;
            if (!EngineRun(root, checkedList, dir, &checked) || checked.outcome != 1) {
                std::fprintf(stderr, "the engine's run with the MD5 listed failed\n");
                return 1;
            }
            f.checkedMs.push_back(checked.transferMs);
            f.checkedFetchMs.push_back(checked.fetchMs);
            f.checkedCpu.push_back(checked.transferCpuSeconds);
            f.checkedRatios.push_back(curl.ms / checked.fetchMs);
            f.checkedPeakRssKib = std::max(f.checkedPeakRssKib, checked.peakRssKib);
        }
    }
    const std::vector<double> stops = MeasureStopLatency(20);
    // A length of 4 GiB - 1 announced and nothing sent: the run waits for its
    // stall limit and gives up; the announced length must not become memory.
    ChildFigures announced;
    std::unique_ptr<FaultServer> fault = FaultServer::Start();
    if (fault) {
        fault->Script("/m0/a.bin", FaultReply::AnnounceOnly(0xFFFFFFFFull));
        EngineRun(fault->Root() + "m0", "a.bin,1,", dir, &announced);
    }
    fs::remove_all(dir);

    std::printf("file: %u MiB over http://127.0.0.1 (nginx)\n", kFileBytes >> 20);
    for (int state = 0; state < 2; ++state) Report(kStateNames[state], figures[state]);
    std::printf(
        "peak RSS of a run with 4 GiB announced and nothing sent: %.1f MiB (goal <= 96 MiB, "
        "outcome %d)\n",
        announced.peakRssKib / 1024.0, announced.outcome);
    ReportStopLatency(stops);
    return 0;
}
