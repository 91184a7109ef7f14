// Applying a patch to a 512 MiB file with scattered edits and an insertion:
// the upgrader's decoder (reading the old file by offsets, writing the new
// one, taking its MD5) against `gzip -dc PATCH | xdelta3 -d` on the same
// patch, in interleaved rounds, and the decoder's peak memory. The decoder
// runs in a process of its own, so that its peak is its own. Wall and CPU
// times both: on a shared machine the wall time says more about the others.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "patch/patch_decoder.h"

extern char** environ;

namespace {

constexpr uint64_t kSize = 512ull << 20;
constexpr size_t kPiece = 1 << 20;
constexpr int kRounds = 3;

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

// The old file, pseudo-random, and the new: 16 bytes changed every 4 MiB,
// and 1000 bytes inserted at 100 MiB. Written piece by piece.
uint64_t MakeFiles(const std::string& old, const std::string& fresh) {
    std::ofstream oldFile(old, std::ios::binary), newFile(fresh, std::ios::binary);
    uint32_t state = 12345;
    std::string piece(kPiece, '\0');
    uint64_t written = 0;
    for (uint64_t at = 0; at < kSize; at += kPiece) {
        for (char& byte : piece) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        oldFile.write(piece.data(), std::streamsize(piece.size()));
        std::string edited = piece;
        if (at % (4 << 20) == 0) edited.replace(4096, 16, "scattered edit!!");
        if (at == (100 << 20)) edited.insert(2048, PseudoRandomBody(1000));
        newFile.write(edited.data(), std::streamsize(edited.size()));
        written += edited.size();
    }
    return written;
}

bool Shell(const std::string& command, Cost* cost) { return Run({"/bin/sh", "-c", command}, cost); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--apply") {
        return Apply(argv[2], argv[3], argv[4], std::strtoull(argv[5], nullptr, 10));
    }
    char dirTemplate[] = "/tmp/patch_bench.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) return 1;
    const std::string d = dir, old = d + "/old", fresh = d + "/new", patch = d + "/patch";
    std::printf("making 512 MiB with scattered edits, and its patch (xdelta3 -9)...\n");
    std::fflush(stdout);
    const uint64_t size = MakeFiles(old, fresh);
    Cost cost;
    if (!Shell("xdelta3 -e -9 -S none -A= -D -c -s " + old + " " + fresh + " | gzip -9n > " + patch,
               &cost)) {
        std::fprintf(stderr, "xdelta3 failed\n");
        return 1;
    }
    std::ifstream patchFile(patch, std::ios::binary | std::ios::ate);
    std::printf("patch: %lld bytes, made in %.1f s\n", (long long)patchFile.tellg(), cost.seconds);
    std::vector<double> ours, oursCpu, theirs, theirsCpu, peaks;
    for (int round = 0; round < kRounds; ++round) {
        if (!Run({"/proc/self/exe", "--apply", old, patch, d + "/ours", std::to_string(size)},
                 &cost)) {
            std::fprintf(stderr, "the decoder failed\n");
            return 1;
        }
        ours.push_back(cost.seconds);
        oursCpu.push_back(cost.cpu);
        peaks.push_back(cost.peakMiB);
        if (!Shell("gzip -dc " + patch + " | xdelta3 -d -c -s " + old + " > " + d + "/theirs",
                   &cost)) {
            return 1;
        }
        theirs.push_back(cost.seconds);
        theirsCpu.push_back(cost.cpu);
    }
    const bool same = Shell(
        "cmp -s " + fresh + " " + d + "/ours && cmp -s " + fresh + " " + d + "/theirs", &cost);
    std::printf("medians of %d rounds          wall      CPU\n", kRounds);
    std::printf("decoder, MD5 included:    %7.2f s %7.2f s\n", Median(ours), Median(oursCpu));
    std::printf("gzip -dc | xdelta3 -d:    %7.2f s %7.2f s\n", Median(theirs), Median(theirsCpu));
    std::printf("ratio (goal <= 1.5):      %7.2f   %7.2f\n", Median(ours) / Median(theirs),
                Median(oursCpu) / Median(theirsCpu));
    std::printf("decoder's peak resident:  %.1f MiB (goal <= 64)\n", Median(peaks));
    std::printf("outputs %s the new file\n", same ? "match" : "DIFFER from");
    Shell("rm -rf " + d, &cost);
    return same ? 0 : 1;
}
