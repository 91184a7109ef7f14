/*
 * Prepares the inputs of a patch benchmark: writes the file pair, builds the shell commands that
 * make and apply a patch, takes MD5s and lays out the mirror and the installed copy. The command
 * builders only return text, so the patch must have been made by a shell before ServePatch can
 * read it. ServePatch and PatchedList have to be given the same listed MD5, and PatchedList and
 * InstallOldCopy agree on the name data.bin.
 */
#include "patch_files.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_data.h"
#include "download/installed_copy.h"
#include "download/lists.h"
#include "platform/stop_signal.h"
#include "support/nginx_server.h"

namespace {

constexpr uint64_t kSize = 512ull << 20;
constexpr size_t kPiece = 1 << 20;

}  // namespace

uint64_t MakeEditedPair(const std::string& old, const std::string& fresh) {
    std::ofstream oldFile(old, std::ios::binary), newFile(fresh, std::ios::binary);
    // The fixed seed makes the old file the same on each run.
    uint32_t state = 12345;
    std::string piece(kPiece, '\0');
    uint64_t written = 0;
    for (uint64_t at = 0; at < kSize; at += kPiece) {
        for (char& byte : piece) {
            state = state * 1103515245u + 12345u;
            // The low bits of a generator modulo 2^32 repeat after short periods, so the top byte
            // is taken.
            byte = char(state >> 24);
        }
        oldFile.write(piece.data(), std::streamsize(piece.size()));
        std::string edited = piece;
        if (at % (4 << 20) == 0) edited.replace(4096, 16, "scattered edit!!");
        // 100 MiB is also a multiple of 4 MiB, so this piece carries both edits. The insertion
        // shifts all that follows, and the new file ends 1000 bytes longer: 536871912.
        if (at == (100 << 20)) edited.insert(2048, PseudoRandomBody(1000));
        newFile.write(edited.data(), std::streamsize(edited.size()));
        written += edited.size();
    }
    // Stream errors stick, so one test here covers the opens and the writes of the whole loop.
    return oldFile && newFile ? written : 0;
}

std::string MakePatchCommand(const std::string& old, const std::string& fresh,
                             const std::string& patch) {
    return "xdelta3 -e -9 -S none -A= -D -c -s " + old + " " + fresh + " | gzip -9n > " + patch;
}

std::string ApplyPatchCommand(const std::string& patch, const std::string& old,
                              const std::string& out) {
    return "gzip -dc " + patch + " | xdelta3 -d -c -s " + old + " > " + out;
}

std::string DigestsCommand(const std::string& old, const std::string& out) {
    return "md5sum " + old + " " + out + " > /dev/null";
}

std::string FileMd5(const std::string& path, double* seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<ReadableFile> file = OpenReadableFile(path.c_str());
    StopSignal never;
    unsigned char md5[16];
    // On failure *seconds is left as it was.
    if (!file || !DigestOfFile(*file, never, md5)) return {};
    const std::string hex = LowerHexDigest(md5);
    if (seconds) {
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return hex;
}

bool ServePatch(const NginxServer& nginx, const std::string& patch, const std::string& listedMd5,
                const std::string& installedMd5) {
    std::ifstream in(patch, std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The iterators read the buffer without touching the stream's state, so `in` tells only
    // whether the file opened; the empty body catches the rest.
    return in && !body.empty() &&
           nginx.WriteFile(std::string(kPatchFolderName) + "/" + listedMd5 + "/" + installedMd5,
                           body);
}

std::string PatchedList(uint64_t size, const std::string& listedMd5) {
    return "data.bin," + std::to_string(size) + "," + listedMd5;
}

bool InstallOldCopy(const std::string& old, const std::string& appDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::remove_all(appDir, error);
    // create_directories returns false for a directory that already exists, so a removal that left
    // appDir behind ends here too.
    if (!fs::create_directories(appDir, error)) return false;
    const std::string installed = appDir + "/data.bin";
    fs::create_hard_link(old, installed, error);
    return !error || fs::copy_file(old, installed, error);
}
