// WinInet's own speed against the engine's transfer on WinInet, under Wine,
// on one 256 MiB file served by nginx on loopback, with curl for reference:
// interleaved rounds of a bare WinInet loop, the engine (Start to
// DownMsg_Lock, pacing shortened), the engine end to end with the file's MD5
// listed (transfer, digest and installation: Start to DownMsg_Finish) and
// `curl -s -o`, with the private memory of the engine's runs; then how fast a
// stop ends a read that gets no data. Run through tests/nginx_host,
// which starts nginx on the Linux side and passes --nginx=FILE (see the README).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_wininet.h"
#include "bench_data.h"
#include "engine_run.h"
#include "hosted_nginx.h"
#include "stop_latency.h"
#include "support/md5_hex.h"
#include "support/temp_dirs.h"
#include "wine_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFileBytes = 256u << 20;
constexpr int kRounds = 5;
constexpr unsigned kCurlLimitMs = 5 * 60 * 1000;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double PerGiB(double seconds) { return seconds * (1024.0 / (kFileBytes >> 20)); }
double MiBPerSecond(double ms) { return (kFileBytes >> 20) / (ms / 1000.0); }

struct Series {
    std::vector<double> ms, cpu, serverCpu;
};

// The CPU time of this process and of the wineserver across `run`.
template <typename Run>
bool Timed(Series& series, Run run) {
    const double cpu = ProcessCpuSeconds();
    const double server = WineserverCpuSeconds();
    const Clock::time_point start = Clock::now();
    if (!run()) return false;
    series.ms.push_back(MsSince(start));
    series.cpu.push_back(ProcessCpuSeconds() - cpu);
    series.serverCpu.push_back(WineserverCpuSeconds() - server);
    return true;
}

void Report(const char* name, const Series& series) {
    const double ms = Median(series.ms);
    std::printf("  %-28s %8.1f ms  %7.1f MiB/s  CPU %.2f s/GiB", name, ms, MiBPerSecond(ms),
                PerGiB(Median(series.cpu)));
    if (!series.serverCpu.empty()) {
        std::printf(" + wineserver %.2f s/GiB", PerGiB(Median(series.serverCpu)));
    }
    std::printf("\n");
}

void ReportRatio(const char* name, const std::vector<double>& ratios, const char* goal) {
    std::printf("  %s: median %.2f, rounds", name, Median(ratios));
    for (double ratio : ratios) std::printf(" %.2f", ratio);
    std::printf("%s\n", goal);
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<NginxServer> nginx = HostedNginx(argc, argv);
    if (!nginx) return 1;
    ScratchDir dir("wininet-bench-");
    if (dir.Path().empty() || !nginx->WriteFile("big.bin", PseudoRandomBody(kFileBytes))) return 1;
    const std::string url = nginx->HttpRoot() + "big.bin";
    const std::wstring wideUrl(url.begin(), url.end());
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);
    const std::string appDir = dir.Path() + "/app/";
    const std::string curlOut = dir.Path() + "/curl.out";
    const std::string curlCommand = "/usr/bin/curl -s -o " + UnixPath(curlOut) + " " + url;

    FetchWithBareWinInet(wideUrl);  // warms the page cache
    const std::string checkedList =
        "big.bin," + std::to_string(kFileBytes) + "," + Md5HexOf(PseudoRandomBody(kFileBytes));
    Series bare, engine, endToEnd, curl;
    std::vector<double> fetchMs;
    std::vector<double> engineRatios, endToEndRatios, curlRatios;
    BareFigures reads;
    // The most private memory seen in a run of either engine row, and before its Start.
    double enginePeakMiB = 0, checkedPeakMiB = 0, checkedBeforeMiB = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool bareOk = Timed(bare, [&] {
            reads = FetchWithBareWinInet(wideUrl);
            return reads.ok && reads.bytes == kFileBytes;
        });
        std::filesystem::create_directories(appDir);
        const double serverCpu = WineserverCpuSeconds();
        const EngineFigures run = RunEngine(root, "big.bin,1,", appDir);
        const bool engineOk = run.outcome == 1;
        engine.ms.push_back(run.transferMs);
        engine.cpu.push_back(run.transferCpuSeconds);
        // Up to the run's end: the installation's few calls to the server add little.
        engine.serverCpu.push_back(WineserverCpuSeconds() - serverCpu);
        fetchMs.push_back(run.fetchMs);
        enginePeakMiB = std::max(enginePeakMiB, run.peakPrivateBytes / 1048576.0);
        std::filesystem::remove_all(appDir);
        std::filesystem::create_directories(appDir);
        const EngineFigures checked = RunEngine(root, checkedList, appDir);
        endToEnd.ms.push_back(checked.endMs);
        if (checked.peakPrivateBytes / 1048576.0 > checkedPeakMiB) {
            checkedPeakMiB = checked.peakPrivateBytes / 1048576.0;
            checkedBeforeMiB = checked.privateBytesBefore / 1048576.0;
        }
        std::filesystem::remove_all(appDir);
        const LinuxTimes curlTimes =
            TimeLinuxCommand(curlCommand, dir.Path() + "/curl.times", kCurlLimitMs);
        std::error_code ignored;
        const bool curlOk = curlTimes.realSeconds >= 0 &&
                            std::filesystem::file_size(curlOut, ignored) == kFileBytes;
        std::filesystem::remove(curlOut, ignored);
        curl.ms.push_back(curlTimes.realSeconds * 1000);
        curl.cpu.push_back(curlTimes.cpuSeconds);
        if (!bareOk || !engineOk || checked.outcome != 1 || !curlOk) {
            std::fprintf(stderr, "round %d failed: bare %d, engine %d, end to end %d, curl %d\n",
                         round, bareOk, engineOk, checked.outcome, curlOk);
            return 1;
        }
        engineRatios.push_back(bare.ms.back() / engine.ms.back());
        endToEndRatios.push_back(bare.ms.back() / endToEnd.ms.back());
        curlRatios.push_back(bare.ms.back() / curl.ms.back());
    }
    const std::vector<double> stops = MeasureStopLatency(20);

    std::printf("file: %u MiB over %s (nginx), median of %d interleaved rounds:\n",
                kFileBytes >> 20, nginx->HttpRoot().c_str(), kRounds);
    Report("bare WinInet loop:", bare);
    std::printf("    %llu reads, %.0f bytes per read\n",
                static_cast<unsigned long long>(reads.reads),
                reads.reads ? static_cast<double>(reads.bytes) / reads.reads : 0.0);
    Report("engine on WinInet:", engine);
    std::printf(
        "    (Start to DownMsg_Lock: fetched, written and flushed; fetched alone: %.1f ms)\n",
        Median(fetchMs));
    std::printf("  %-28s %8.1f ms  (MD5 listed: fetched, verified and installed)\n",
                "engine end to end:", Median(endToEnd.ms));
    Report("curl -s -o (Linux):", curl);
    std::printf(
        "  peak private bytes of the process in a run: engine %.1f MiB; end to end with the MD5 "
        "listed %.1f MiB (%.1f MiB before Start; goal <= 64 MiB)\n",
        enginePeakMiB, checkedPeakMiB, checkedBeforeMiB);
    ReportRatio("speed ratio engine/bare", engineRatios, " (goal >= 0.9)");
    ReportRatio("speed ratio engine end to end/bare", endToEndRatios, "");
    ReportRatio("speed ratio bare/curl", curlRatios, "");
    ReportStopLatency(stops);
    return 0;
}
