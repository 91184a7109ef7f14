// How long teardown takes to end a worker blocked in a read that gets no data.
#pragma once

#include <vector>

// One latency in milliseconds per round; empty when the server could not start.
std::vector<double> MeasureStopLatency(int rounds);

// Prints the median and the largest against the goal; nothing when empty.
void ReportStopLatency(const std::vector<double>& latencies);
