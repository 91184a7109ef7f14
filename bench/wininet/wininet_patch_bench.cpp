// The engine patching a 512 MiB installed copy under Wine, as upgrade.exe does
// (WinInet, the patch served by nginx on loopback; Start to DownMsg_Finish,
// pacing shortened: the installed copy's MD5, the patch's transfer and
// decoding, the installation), against `gzip -dc PATCH | xdelta3 -d` on the
// same patch in interleaved rounds, with the most private memory the process
// held in a run. xdelta3 runs natively on the Linux side, without Wine between
// it and the files, as the reference a Windows build of it would at best
// reach. Run through tests/nginx_host (see the README).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_run.h"
#include "hosted_nginx.h"
#include "patch_figures.h"
#include "patch_files.h"
#include "support/temp_dirs.h"
#include "wine_host.h"

namespace {

constexpr int kRounds = 5;
constexpr unsigned kPatchMakingLimitMs = 10 * 60 * 1000;
constexpr unsigned kLinuxCommandLimitMs = 2 * 60 * 1000;

// A Linux command's times; false when it did not run to its end.
bool Linux(const std::string& command, const std::string& scratch, LinuxTimes* times,
           unsigned limitMs = kLinuxCommandLimitMs) {
    *times = TimeLinuxCommand(command, scratch, limitMs);
    return times->realSeconds >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<NginxServer> nginx = HostedNginx(argc, argv);
    if (!nginx) return 1;
    ScratchDir dir("wininet-patch-bench-");
    const std::string d = dir.Path(), old = d + "/old", fresh = d + "/new", patch = d + "/patch";
    const std::string ours = d + "/app", theirs = d + "/theirs", scratch = d + "/times";
    std::printf("making 512 MiB with scattered edits, and its patch (xdelta3 -9)...\n");
    std::fflush(stdout);
    const uint64_t size = d.empty() ? 0 : MakeEditedPair(old, fresh);
    LinuxTimes times;
    if (size == 0 || !Linux(MakePatchCommand(UnixPath(old), UnixPath(fresh), UnixPath(patch)),
                            scratch, &times, kPatchMakingLimitMs)) {
        std::fprintf(stderr, "making the files or the patch failed\n");
        return 1;
    }
    double md5Seconds = 0;
    const std::string oldMd5 = FileMd5(old), newMd5 = FileMd5(fresh, &md5Seconds);
    if (!ServePatch(*nginx, patch, newMd5, oldMd5)) return 1;
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);
    const std::string list = PatchedList(size, newMd5);
    const std::string apply = ApplyPatchCommand(UnixPath(patch), UnixPath(old), UnixPath(theirs));
    const std::string digests = DigestsCommand(UnixPath(old), UnixPath(theirs));
    PatchSeries engine, xdelta3, withDigests;
    std::vector<double> serverCpu;
    double peakMiB = 0, beforeMiB = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!InstallOldCopy(old, ours)) return 1;
        const double server = WineserverCpuSeconds();
        const EngineFigures run = RunEngine(root, list, ours + "/");
        if (run.outcome != 1) {
            std::fprintf(stderr, "round %d: the engine's run failed (%d)\n", round, run.outcome);
            return 1;
        }
        serverCpu.push_back(WineserverCpuSeconds() - server);
        engine.Add(run.endMs / 1000, run.endCpuSeconds);
        if (run.peakPrivateBytes / 1048576.0 > peakMiB) {
            peakMiB = run.peakPrivateBytes / 1048576.0;
            beforeMiB = run.privateBytesBefore / 1048576.0;
        }
        LinuxTimes sums;
        if (!Linux(apply, scratch, &times) || !Linux(digests, scratch, &sums)) {
            std::fprintf(stderr, "round %d: xdelta3 or md5sum failed\n", round);
            return 1;
        }
        xdelta3.Add(times.realSeconds, times.cpuSeconds);
        withDigests.Add(times.realSeconds + sums.realSeconds, times.cpuSeconds + sums.cpuSeconds);
    }
    const bool same = FileMd5(theirs) == newMd5 && FileMd5(ours + "/data.bin") == newMd5;
    std::printf("medians of %d interleaved rounds:                  wall       CPU\n", kRounds);
    ReportRow("gzip -dc | xdelta3 -d (Linux):", xdelta3);
    ReportRow("the same, then md5sum of the old and the new:", withDigests);
    ReportRow("engine on WinInet, Start to DownMsg_Finish:", engine);
    std::printf("    and the wineserver's CPU time: %.2f s\n", Median(serverCpu));
    ReportRatio("to xdelta3 -d (goal <= 1.5)", engine, xdelta3);
    ReportRatio("to xdelta3 -d and md5sum", engine, withDigests);
    std::printf(
        "peak private bytes of the process in a run: %.1f MiB (%.1f MiB before Start; "
        "goal <= 64 MiB)\n",
        peakMiB, beforeMiB);
    ReportDigestShare(md5Seconds, engine);
    std::printf("outputs %s the new file\n", same ? "match" : "DIFFER from");
    return same ? 0 : 1;
}
