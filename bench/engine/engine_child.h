// One upgrade run in a process of its own, so that its peak memory is the run's.
#pragma once

#include <string>

struct ChildFigures {
    double fetchMs = 0;     // Start until the last progress post: the body is in memory
    double transferMs = 0;  // Start until the installation is announced: fetch, write, flush
    double totalMs = 0;     // Start until the run's end, the installation copy included
    double transferCpuSeconds = 0;  // CPU time of the process from Start to the installation
    double totalCpuSeconds = 0;     // CPU time of the process from Start to the run's end
    int progressPosts = 0;
    long peakRssKib = 0;
    int outcome = -1;
};

// Runs the upgrade of `list` from `root` into `appDir` and prints its figures
// as one line on stdout. Returns the process's exit code.
int RunEngineChild(const char* root, const char* list, const char* appDir);

// Reads the line RunEngineChild printed; false when there is none.
bool ParseChildFigures(const std::string& output, ChildFigures* figures);
