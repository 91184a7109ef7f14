// One upgrade run of the engine in this process, timed from Start to the
// announcement of the installation (the whole body received, written and,
// with an MD5 listed, verified) and to the run's end (installed).
#pragma once

#include <cstddef>
#include <string>

struct EngineFigures {
    double fetchMs = 0;  // until the last progress post: the body is in memory
    double transferMs = 0;
    double endMs = 0;
    double transferCpuSeconds = 0;  // of this process, from Start to the announcement
    double endCpuSeconds = 0;       // of this process, from Start to the run's end
    // This process's private bytes: the most seen from Start to the run's
    // end, and what it held before Start.
    size_t peakPrivateBytes = 0;
    size_t privateBytesBefore = 0;
    int outcome = -1;
};

// Fetches `list` from `root` (no trailing '/') into `appDir`, pacing shortened.
EngineFigures RunEngine(const std::string& root, const std::string& list,
                        const std::string& appDir);

// User and kernel time of this process so far.
double ProcessCpuSeconds();
