// The engine's figures on one 512 MiB file served by nginx on loopback:
// throughput against `curl -s -o`, peak memory of a run, progress posts per
// file, and how fast a stop ends a stalled read.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_child.h"
#include "stop_latency.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFileBytes = 512u << 20;
constexpr int kRounds = 3;
constexpr int kChildTimeoutMs = 5 * 60 * 1000;

std::string FileBody() {
    std::string body(kFileBytes, '\0');
    uint32_t state = 12345;
    for (char& byte : body) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return body;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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

// `curl -s -o`, and with `synced` also `sync` of its file: the engine flushes
// what it wrote before it goes on.
double TimedCurl(const std::string& url, const std::string& out, const std::string& log,
                 bool synced) {
    const Clock::time_point start = Clock::now();
    if (!RunChild({"/usr/bin/curl", "-s", "-o", out, url}, log, kChildTimeoutMs)) return -1;
    if (synced && !RunChild({"/usr/bin/sync", out}, log, kChildTimeoutMs)) return -1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    fs::remove(out);
    return ms;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--engine-run") {
        return RunEngineChild(argv[2], argv[3], argv[4]);
    }
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    if (!nginx->WriteFile("big.bin", FileBody())) return 1;
    const std::string dir =
        fs::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
    fs::create_directories(dir + "/tmp");
    // The engine's downloads and curl's output go to the same disk.
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    const std::string url = nginx->HttpRoot() + "big.bin";
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);

    TimedCurl(url, dir + "/curl.out", dir + "/curl.log", false);  // warms the page cache
    std::vector<double> curlMs;
    std::vector<double> curlSyncedMs;
    std::vector<double> fetchMs;
    std::vector<double> engineMs;
    std::vector<double> engineTotalMs;
    long peakRssKib = 0;
    int progressPosts = 0;
    for (int round = 0; round < kRounds; ++round) {
        curlMs.push_back(TimedCurl(url, dir + "/curl.out", dir + "/curl.log", false));
        curlSyncedMs.push_back(TimedCurl(url, dir + "/curl.out", dir + "/curl.log", true));
        if (curlMs.back() < 0 || curlSyncedMs.back() < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        ChildFigures figures;
        if (!EngineRun(root, "big.bin,1,", dir, &figures) || figures.outcome != 1) {
            std::fprintf(stderr, "the engine's run failed\n");
            return 1;
        }
        fetchMs.push_back(figures.fetchMs);
        engineMs.push_back(figures.transferMs);
        engineTotalMs.push_back(figures.totalMs);
        peakRssKib = std::max(peakRssKib, figures.peakRssKib);
        progressPosts = std::max(progressPosts, figures.progressPosts);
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

    const double curl = Median(curlMs);
    const double engine = Median(engineMs);
    std::printf("file: %u MiB over http://127.0.0.1 (nginx), median of %d runs\n", kFileBytes >> 20,
                kRounds);
    const double curlSynced = Median(curlSyncedMs);
    std::printf("curl -s -o:            %8.1f ms  %7.1f MiB/s\n", curl, MiBPerSecond(curl));
    std::printf("curl -s -o, then sync: %8.1f ms  %7.1f MiB/s\n", curlSynced,
                MiBPerSecond(curlSynced));
    std::printf("engine fetch:          %8.1f ms  %7.1f MiB/s (Start to the last progress post)\n",
                Median(fetchMs), MiBPerSecond(Median(fetchMs)));
    std::printf("engine fetch+write:    %8.1f ms  %7.1f MiB/s (Start to DownMsg_Lock)\n", engine,
                MiBPerSecond(engine));
    std::printf("engine whole run:      %8.1f ms  (with the installation copy)\n",
                Median(engineTotalMs));
    std::printf("throughput ratio (engine/curl): %.2f (goal >= 1.0)\n", curl / engine);
    std::printf("throughput ratio (engine/curl with sync): %.2f\n", curlSynced / engine);
    std::printf("peak RSS of a run: %.1f MiB for a %u MiB file (goal <= %u MiB)\n",
                peakRssKib / 1024.0, kFileBytes >> 20, (kFileBytes >> 20) + 16);
    std::printf("progress posts per file: %d (goal <= 102)\n", progressPosts);
    std::printf("peak RSS of a run with 4 GiB announced and nothing sent: %.1f MiB (outcome %d)\n",
                announced.peakRssKib / 1024.0, announced.outcome);
    if (!stops.empty()) {
        std::printf(
            "stop latency in a stalled read: median %.2f ms, max %.2f ms over %zu (goal < 100 "
            "ms)\n",
            Median(stops), *std::max_element(stops.begin(), stops.end()), stops.size());
    }
    return 0;
}
