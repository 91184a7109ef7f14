// DigestBuffer against OpenSSL's MD5 on the same 64 MiB, and the throughput
// ratio of the two from the median CPU time of each.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "util/md5.h"

namespace {

constexpr uint32_t kBytes = 64u << 20;
constexpr int kRepetitions = 7;

// Built on the first call and then shared, so all the benchmarks digest the same bytes. The state
// wraps modulo 2^32 and its top byte is used: seed 1 becomes 1015568748, which gives 60 as the
// first byte.
const std::vector<unsigned char>& Data() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(kBytes);
        uint32_t seed = 1;
        for (unsigned char& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(seed >> 24);
        }
        return bytes;
    }();
    return data;
}

void Ours(benchmark::State& state) {
    // Fetched before the loop, so that generating the data is not timed.
    const unsigned char* data = Data().data();
    unsigned char digest[16];
    for (auto _ : state) {
        DigestBuffer(data, kBytes, digest);
        benchmark::DoNotOptimize(digest);
    }
    // Widened to 64 bits first: 32 iterations of 64 MiB already make 2^31 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// The digest a run computes: the same, with a look at the stop request between blocks.
void OursStoppable(benchmark::State& state) {
    const unsigned char* data = Data().data();
    unsigned char digest[16];
    // Stays false throughout, so each digest runs to its end and the difference from Ours is the
    // cost of the checks.
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        DigestBufferUnlessStopped(data, kBytes, digest, [&stop] { return stop.load(); });
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void OpenSsl(benchmark::State& state) {
    const unsigned char* data = Data().data();
    unsigned char digest[16];
    for (auto _ : state) {
        MD5(data, kBytes, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// The names given here are the keys PrintRatio looks up, so a renamed benchmark loses its ratio.
// All three share one time unit, which lets their medians be divided directly.
BENCHMARK(Ours)
    ->Name("md5/ours")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OursStoppable)
    ->Name("md5/ours-stoppable")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSsl)
    ->Name("md5/openssl")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Prints as the console does, and keeps each benchmark's median CPU time.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter()
        : ConsoleReporter(OO_Tabular) {}  // plain text: the output usually goes to a log

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Each benchmark's repetitions also yield aggregates such as the mean and the
            // deviation; just the median is kept.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        // The base class does the printing; without this call the console would show no results.
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        PrintRatio("md5/ours");
        PrintRatio("md5/ours-stoppable");
    }

  private:
    // Both sides digest the same number of bytes, so the throughput ratio is the inverse of the
    // time ratio: 90 ms for OpenSSL against 100 ms for ours prints 0.90. Prints nothing when
    // either median is missing, as after a filtered run, or when ours is not positive.
    void PrintRatio(const std::string& name) const {
        const auto ours = m_medians.find(name);
        const auto openssl = m_medians.find("md5/openssl");
        if (ours == m_medians.end() || openssl == m_medians.end() || ours->second <= 0) return;
        std::printf("%s throughput ratio (ours/openssl): %.2f\n", name.c_str(),
                    openssl->second / ours->second);
    }

    std::map<std::string, double> m_medians;
};

// How long a digest of 1 GiB takes to end once a stop is requested.
void PrintStopLatency() {
    std::vector<unsigned char> data(1u << 30, 0x5a);
    std::vector<double> latencies;
    for (int round = 0; round < kRepetitions; ++round) {
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point requested;
        std::thread digest([&] {
            unsigned char out[16];
            DigestBufferUnlessStopped(data.data(), static_cast<uint32_t>(data.size()), out,
                                      [&stop] { return stop.load(); });
        });
        // Lets the digest get well under way. It would have to pass 10 GiB/s to finish 1 GiB
        // within these 100 ms, and the round would then time little more than the join.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        requested = std::chrono::steady_clock::now();
        stop = true;
        // Returns once the digest has seen the stop and its thread has ended, so the latency
        // includes both.
        digest.join();
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requested)
                .count());
    }
    // Sorting puts the median of the seven rounds at index 3 and the worst at the back.
    std::sort(latencies.begin(), latencies.end());
    std::printf("md5 of 1 GiB, stop latency: median %.2f ms, worst %.2f ms\n",
                latencies[latencies.size() / 2], latencies.back());
}

}  // namespace

// Initialize takes the library's own flags out of argv before anything runs. The ratios need the
// medians that the run leaves in the reporter, so they come after it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    PrintStopLatency();
    benchmark::Shutdown();
    return 0;
}
