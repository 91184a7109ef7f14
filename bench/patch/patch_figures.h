// The rows the patch benchmarks print, on Linux and under Wine: the medians
// of interleaved rounds, and their ratios to a reference's.
#pragma once

#include <cstdio>
#include <vector>

#include "bench_data.h"

struct PatchSeries {
    std::vector<double> seconds, cpu;  // wall and CPU time, one per round
    void Add(double wallSeconds, double cpuSeconds) {
        seconds.push_back(wallSeconds);
        cpu.push_back(cpuSeconds);
    }
};

inline void ReportRow(const char* name, const PatchSeries& series) {
    std::printf("  %-44s %7.2f s %7.2f s\n", name, Median(series.seconds), Median(series.cpu));
}

// The ratios of `ours` to `reference`: of the medians, wall and CPU, and each
// round's wall ratio.
inline void ReportRatio(const char* name, const PatchSeries& ours, const PatchSeries& reference) {
    std::printf("    %s: %.2f wall, %.2f CPU; per round", name,
                Median(ours.seconds) / Median(reference.seconds),
                Median(ours.cpu) / Median(reference.cpu));
    for (size_t round = 0; round < ours.seconds.size() && round < reference.seconds.size();
         ++round) {
        std::printf(" %.2f", ours.seconds[round] / reference.seconds[round]);
    }
    std::printf("\n");
}

// What one MD5 of the file costs, and the share of the engine's time the two
// it takes (the installed copy's before it asks for the patch, the output's as
// it writes it) come to.
inline void ReportDigestShare(double md5Seconds, const PatchSeries& engine) {
    std::printf(
        "MD5 of 512 MiB as the engine reads an installed copy: %.2f s; the engine takes two, "
        "about %.0f %% of its wall time\n",
        md5Seconds, 100 * 2 * md5Seconds / Median(engine.seconds));
}
