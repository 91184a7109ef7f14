// Applying a patch to a 512 MiB file with scattered edits and an insertion,
// against `gzip -dc PATCH | xdelta3 -d` on the same patch, in interleaved
// rounds, with the peak memory of each of ours:
// - the upgrader's decoder alone, reading the old file by offsets, writing
//   the new one and taking its MD5;
// - the engine patching an installed copy, the patch served by nginx on
//   loopback, from Start to DownMsg_Finish: the installed copy's MD5 (taken
//   before it asks for the patch), the patch's transfer and decoding, and the
//   installation.
// Each runs in a process of its own, so that its peak is its own. Wall and
// CPU times both: on a shared machine the wall time says more about the others.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "engine_child.h"
#include "patch/patch_decoder.h"
#include "patch_figures.h"
#include "patch_files.h"
#include "support/child_process.h"
#include "support/nginx_server.h"

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr int kEngineTimeoutMs = 5 * 60 * 1000;

class FileSource : public PatchSource {
  public:
    explicit FileSource(const std::string& path)
        : m_file(path, std::ios::binary | std::ios::ate), m_size(uint64_t(m_file.tellg())) {}
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, unsigned char* into, size_t length) override {
        m_file.seekg(std::streamoff(offset));
        return bool(m_file.read(reinterpret_cast<char*>(into), std::streamsize(length)));
    }

  private:
    std::ifstream m_file;
    uint64_t m_size;
};

class FileSink : public PatchSink {
  public:
    explicit FileSink(const std::string& path) : m_file(path, std::ios::binary | std::ios::trunc) {}
    bool Write(const unsigned char* data, size_t length) override {
        return bool(m_file.write(reinterpret_cast<const char*>(data), std::streamsize(length)));
    }

  private:
    std::ofstream m_file;
};

// The child: applies PATCH to OLD into OUT, as the upgrader would.
int Apply(const std::string& old, const std::string& patch, const std::string& out, uint64_t size) {
    FileSource source(old);
    FileSink sink(out);
    PatchDecoder decoder(source, sink, size);
    std::ifstream in(patch, std::ios::binary);
    std::vector<char> piece(64 * 1024);
    bool fed = true;
    while (fed && in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        fed = decoder.Feed(reinterpret_cast<unsigned char*>(piece.data()), size_t(in.gcount()));
    }
    unsigned char md5[16];
    if (fed && decoder.Finish(md5)) return 0;
    std::fprintf(stderr, "refused: %s\n", PatchFaultText(decoder.Fault()));
    return 1;
}

struct Cost {
    double seconds = 0;  // wall
    double cpu = 0;      // user and system, of the process and the children it waited for
    double peakMiB = 0;  // the largest resident size of any of them
};

double Seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

// Runs argv to its end.
bool Run(const std::vector<std::string>& args, Cost* cost) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    cost->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost->cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    cost->peakMiB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Shell(const std::string& command, Cost* cost) { return Run({"/bin/sh", "-c", command}, cost); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The engine's run in a child process, as engine_bench has it, over the old
// file installed in `appDir`.
bool EngineRun(const std::string& root, const std::string& list, const std::string& old,
               const std::string& appDir, Cost* cost) {
    const std::string log = appDir + ".log";
    std::remove(log.c_str());
    ChildFigures figures;
    if (!InstallOldCopy(old, appDir) ||
        !RunChild({"/proc/self/exe", "--engine-run", root, list, appDir + "/"}, log,
                  kEngineTimeoutMs) ||
        !ParseChildFigures(ReadAll(log), &figures) || figures.outcome != 1) {
        return false;
    }
    cost->seconds = figures.totalMs / 1000;
    cost->cpu = figures.totalCpuSeconds;
    cost->peakMiB = double(figures.peakRssKib) / 1024.0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--apply") {
        return Apply(argv[2], argv[3], argv[4], std::strtoull(argv[5], nullptr, 10));
    }
    if (argc == 5 && std::string(argv[1]) == "--engine-run") {
        return RunEngineChild(argv[2], argv[3], argv[4]);
    }
    std::string error;
    std::unique_ptr<NginxServer> nginx = NginxServer::Start(&error);
    if (!nginx) {
        std::fprintf(stderr, "nginx: %s\n", error.c_str());
        return 1;
    }
    char dirTemplate[] = "/tmp/patch_bench.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) return 1;
    const std::string d = dir, old = d + "/old", fresh = d + "/new", patch = d + "/patch";
    std::printf("making 512 MiB with scattered edits, and its patch (xdelta3 -9)...\n");
    std::fflush(stdout);
    const uint64_t size = MakeEditedPair(old, fresh);
    Cost cost;
    if (size == 0 || !Shell(MakePatchCommand(old, fresh, patch), &cost)) {
        std::fprintf(stderr, "making the files or the patch failed\n");
        return 1;
    }
    std::ifstream patchFile(patch, std::ios::binary | std::ios::ate);
    std::printf("patch: %lld bytes, made in %.1f s\n", (long long)patchFile.tellg(), cost.seconds);
    double md5Seconds = 0;
    const std::string oldMd5 = FileMd5(old), newMd5 = FileMd5(fresh, &md5Seconds);
    if (!ServePatch(*nginx, patch, newMd5, oldMd5)) return 1;
    const std::string root = nginx->HttpRoot().substr(0, nginx->HttpRoot().size() - 1);
    const std::string list = PatchedList(size, newMd5);
    PatchSeries decoder, engine, xdelta3, withDigests;
    std::vector<double> decoderPeaks, enginePeaks;
    for (int round = 0; round < kRounds; ++round) {
        if (!Run({"/proc/self/exe", "--apply", old, patch, d + "/ours", std::to_string(size)},
                 &cost)) {
            std::fprintf(stderr, "the decoder failed\n");
            return 1;
        }
        decoder.Add(cost.seconds, cost.cpu);
        decoderPeaks.push_back(cost.peakMiB);
        if (!EngineRun(root, list, old, d + "/app", &cost)) {
            std::fprintf(stderr, "the engine's run failed: %s\n", ReadAll(d + "/app.log").c_str());
            return 1;
        }
        engine.Add(cost.seconds, cost.cpu);
        enginePeaks.push_back(cost.peakMiB);
        Cost digests;
        if (!Shell(ApplyPatchCommand(patch, old, d + "/theirs"), &cost) ||
            !Shell(DigestsCommand(old, d + "/theirs"), &digests)) {
            return 1;
        }
        xdelta3.Add(cost.seconds, cost.cpu);
        withDigests.Add(cost.seconds + digests.seconds, cost.cpu + digests.cpu);
    }
    const bool same = FileMd5(d + "/ours") == newMd5 && FileMd5(d + "/theirs") == newMd5 &&
                      FileMd5(d + "/app/data.bin") == newMd5;
    std::printf("medians of %d interleaved rounds:                  wall       CPU\n", kRounds);
    ReportRow("gzip -dc | xdelta3 -d:", xdelta3);
    ReportRow("the same, then md5sum of the old and the new:", withDigests);
    ReportRow("decoder alone, its MD5 included:", decoder);
    ReportRatio("to xdelta3 -d (goal <= 1.5)", decoder, xdelta3);
    ReportRow("engine, Start to DownMsg_Finish:", engine);
    ReportRatio("to xdelta3 -d (goal <= 1.5)", engine, xdelta3);
    ReportRatio("to xdelta3 -d and md5sum", engine, withDigests);
    std::printf("peak resident: decoder %.1f MiB, engine %.1f MiB (goal <= 64)\n",
                *std::max_element(decoderPeaks.begin(), decoderPeaks.end()),
                *std::max_element(enginePeaks.begin(), enginePeaks.end()));
    ReportDigestShare(md5Seconds, engine);
    std::printf("outputs %s the new file\n", same ? "match" : "DIFFER from");
    Shell("rm -rf " + d, &cost);
    return same ? 0 : 1;
}
