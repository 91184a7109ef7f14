// `upgrade-publish check` of one 512 MiB file from nginx on loopback against
// `curl -s URL | md5sum`, the shell's way of verifying a mirror: wall time of
// each, in alternating rounds, and their ratio (curl's time over check's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_data.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "util/md5.h"

namespace {

using Clock = std::chrono::steady_clock;

// 536870912, which still fits the 32-bit length DigestBuffer takes.
constexpr uint32_t kFileBytes = 512u << 20;
constexpr int kRounds = 5;
constexpr int kTimeoutMs = 5 * 60 * 1000;

std::string Md5Hex(const std::string& body) {
    unsigned char digest[16];
    DigestBuffer(reinterpret_cast<const unsigned char*>(body.data()), uint32_t(body.size()),
                 digest);
    // 32 digits and the NUL at which the returned string ends.
    char hex[33];
    BytesToHex(hex, digest, 16);
    return hex;
}

// Milliseconds the command took, or -1 when it failed.
double Timed(const std::vector<std::string>& argv) {
    const Clock::time_point start = Clock::now();
    // The time includes starting the process, for both commands alike.
    if (!RunChild(argv, "/dev/null", kTimeoutMs)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    std::string list;
    {
        // The scope frees the 512 MiB body before any command is timed.
        const std::string body = PseudoRandomBody(kFileBytes);
        if (!nginx->WriteFile("big.bin", body)) return 1;
        list = "big.bin," + std::to_string(kFileBytes) + "," + Md5Hex(body);
    }
    const std::string url = nginx->HttpRoot() + "big.bin";
    // HttpRoot ends in '/', which the URL above needs and which is cut off here for --root.
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);
    // The pipe needs a shell; the single quotes keep it from interpreting the URL.
    const std::vector<std::string> curl{"/bin/sh", "-c", "curl -s '" + url + "' | md5sum"};
    const std::vector<std::string> check{
        UPGRADE_PUBLISH_BINARY, "check", "--root", root, "--list", list};
    Timed(curl);  // warms the page cache
    std::vector<double> curlMs, checkMs, ratios;
    // Both commands run in each round, so a slow spell of the machine tends to hit both rather
    // than favour one.
    for (int round = 0; round < kRounds; ++round) {
        const double c = Timed(curl);
        const double p = Timed(check);
        // Timed returns -1 on failure, and one failed command ends the benchmark, so no negative
        // time reaches the medians.
        if (c < 0 || p < 0) {
            std::fprintf(stderr, "%s failed\n", c < 0 ? "curl | md5sum" : "upgrade-publish check");
            return 1;
        }
        curlMs.push_back(c);
        checkMs.push_back(p);
        // Above 1 means check was faster: 900 ms for curl against 600 ms for check gives 1.5.
        ratios.push_back(c / p);
    }
    std::printf("file: %u MiB over http://127.0.0.1 (nginx), %d rounds, medians\n",
                kFileBytes >> 20, kRounds);
    std::printf("  curl -s | md5sum:      %8.1f ms\n", Median(curlMs));
    std::printf("  upgrade-publish check: %8.1f ms\n", Median(checkMs));
    // The median of the per-round ratios, which can differ from the ratio of the two medians
    // printed above.
    std::printf("  ratio curl / check:    %8.2f (goal >= 1.0)\n", Median(ratios));
    return 0;
}
