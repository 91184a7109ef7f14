// DigestBuffer against OpenSSL's MD5 on the same 64 MiB, and the throughput
// ratio of the two from the median CPU time of each.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "util/md5.h"

namespace {

constexpr uint32_t kBytes = 64u << 20;
constexpr int kRepetitions = 7;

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
    const unsigned char* data = Data().data();
    unsigned char digest[16];
    for (auto _ : state) {
        DigestBuffer(data, kBytes, digest);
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

BENCHMARK(Ours)
    ->Name("md5/ours")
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
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const {
        const auto ours = m_medians.find("md5/ours");
        const auto openssl = m_medians.find("md5/openssl");
        if (ours == m_medians.end() || openssl == m_medians.end() || ours->second <= 0) return;
        std::printf("md5 throughput ratio (ours/openssl): %.2f\n", openssl->second / ours->second);
    }

  private:
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
