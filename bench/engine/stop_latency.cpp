/*
 * Times the destruction of a CDownloader whose worker waits for a body that never comes. Each
 * round starts a new job against the same scripted server, waits until its request has arrived,
 * then destroys it under the clock. The report condenses the rounds into a median and a maximum.
 */
#include "stop_latency.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench_data.h"
#include "download/downloader.h"
#include "support/fault_server.h"
#include "support/notify_sink.h"

std::vector<double> MeasureStopLatency(int rounds) {
    using namespace std::chrono;
    std::vector<double> latencies;
    std::unique_ptr<FaultServer> server = FaultServer::Start();
    if (!server) return latencies;
    // Headers with a length, then silence: the worker waits in its first read.
    server->Script("/m0/a.bin", FaultReply::AnnounceOnly(1 << 20));
    const std::string root = server->Root() + "m0";
    NotifySink receiver([](uint32_t, intptr_t) {});
    for (int round = 0; round < rounds; ++round) {
        auto job = std::make_unique<CDownloader>();
        job->m_options.pauseMs = 0;
        job->m_options.startServer = 0;
        if (!job->Start(root.c_str(), "a.bin,1,", "/nonexistent/", receiver.Target())) break;
        // The count runs on across rounds: round 0 waits for the first request, round 3 for the
        // fourth. Gives up waiting after 500 steps of 10 ms, about 5 s.
        for (int wait = 0; wait < 500 && server->RequestCount("/m0/a.bin") <= round; ++wait) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        // Past the headers and into the read.
        std::this_thread::sleep_for(milliseconds(50));
        const steady_clock::time_point start = steady_clock::now();
        // The destructor is all that is timed.
        job.reset();
        latencies.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
    }
    return latencies;
}

void ReportStopLatency(const std::vector<double>& latencies) {
    // max_element of an empty vector gives end(), which must not be dereferenced.
    if (latencies.empty()) return;
    std::printf(
        "stop latency in a stalled read: median %.2f ms, max %.2f ms over %zu (goal < 100 ms)\n",
        Median(latencies), *std::max_element(latencies.begin(), latencies.end()), latencies.size());
}
