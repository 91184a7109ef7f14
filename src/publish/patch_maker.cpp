/*
 * Turns two copies of a file into a checked patch. MakePatch has xdelta3 write a delta, packs it
 * with GzipFile, drops it if it is too large, and lets Verify decode it against the old file
 * before it gets its final name. Both intermediate files lie beside the target in PartFile
 * objects, so each way out of MakePatch removes what was not kept. Helpers report failure as text,
 * with an empty string for success.
 */
#include "publish/patch_maker.h"

#include <zlib.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "patch/patch_decoder.h"
#include "platform/program_run.h"
#include "publish/patch_files.h"

namespace fs = std::filesystem;

namespace {

// A file that is removed when it goes, unless it was kept.
class PartFile {
  public:
    explicit PartFile(fs::path path) : m_path(std::move(path)) {}
    ~PartFile() {
        std::error_code ignored;
        // An empty path marks a file that KeepAs has handed over. Errors are dropped, since the
        // file may never have been written.
        if (!m_path.empty()) fs::remove(m_path, ignored);
    }
    // A copy would remove the file while the other object still counts on it.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    const fs::path& Path() const { return m_path; }
    bool KeepAs(const fs::path& path) {
        std::error_code code;
        // The new name is in the same folder, so the finished file appears there in one step. If
        // the rename fails, the path stays set and the destructor removes the file.
        fs::rename(m_path, path, code);
        if (!code) m_path.clear();
        return !code;
    }

  private:
    fs::path m_path;
};

PatchMade Failed(const std::string& error) {
    // A new PatchMade starts as kFailed, so only the text needs setting.
    PatchMade made;
    made.error = error;
    return made;
}

// -D: xdelta3 would otherwise unpack a gzip, bzip2 or xz file itself and
// encode what is inside, which is not the listed file.
std::string RunXdelta3(const fs::path& oldFile, const fs::path& newFile, const fs::path& delta,
                       bool* missing) {
    // -S none leaves out xdelta3's secondary compression, as gzip packs the delta afterwards; -A=
    // empties the application header, which would otherwise carry file names. -f overwrites a file
    // left at the delta's path.
    const ProgramRun run = RunProgram({"xdelta3", "-e", "-9", "-S", "none", "-A=", "-D", "-f", "-s",
                                       oldFile.u8string(), newFile.u8string(), delta.u8string()});
    *missing = run.outcome == ProgramRun::Outcome::kNotFound;
    if (run.outcome != ProgramRun::Outcome::kExited)
        return "xdelta3 could not be run: " + run.error;
    if (run.exitCode != 0) return "xdelta3 failed with exit code " + std::to_string(run.exitCode);
    return "";
}

// gzip -9n: no name, no time, so the same inputs make the same patch.
bool GzipFile(const fs::path& from, const fs::path& to, uint64_t* written) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Zeroed fields make zlib use its own allocator. Adding 16 to the window bits asks for a gzip
    // wrapper in place of zlib's.
    z_stream stream{};
    if (!in || !out ||
        deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    std::vector<char> input(1 << 16), output(1 << 16);
    int result = Z_OK;
    while (result == Z_OK) {
        in.read(input.data(), std::streamsize(input.size()));
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(in.gcount());
        // The end of the file shows only when a read comes up short. Of 100000 bytes, the first
        // read takes 65536 with Z_NO_FLUSH, the second 34464 with Z_FINISH, which writes the
        // trailer.
        const int flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            result = deflate(&stream, flush);
            out.write(output.data(), std::streamsize(output.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        // A read error is not the end of the file; without this the loop would go on with no
        // input.
        if (!in.eof() && !in) result = Z_ERRNO;
    }
    *written = stream.total_out;
    deflateEnd(&stream);
    // Z_STREAM_END says the gzip stream is complete; the flush brings out write errors such as a
    // full disk.
    return result == Z_STREAM_END && out.flush().good();
}

// Applies the patch as the upgrader would, and compares the result with the new file.
std::string Verify(const fs::path& patch, const fs::path& oldFile, const fs::path& newFile,
                   uint64_t newSize) {
    std::error_code code;
    const uint64_t oldSize = fs::file_size(oldFile, code);
    FilePatchSource source(oldFile, oldSize);
    ComparingSink sink(newFile);
    std::ifstream in(patch, std::ios::binary);
    if (code || !source.Open() || !in) return "cannot be read back";
    PatchDecoder decoder(source, sink, newSize);
    std::vector<char> piece(1 << 16);
    bool fed = true;
    while (fed && in) {
        // The last read usually comes up short and fails the stream, but its bytes are still fed
        // below by gcount; only then does the loop end.
        in.read(piece.data(), std::streamsize(piece.size()));
        fed =
            decoder.Feed(reinterpret_cast<const unsigned char*>(piece.data()), size_t(in.gcount()));
    }
    unsigned char md5[16];
    // Finish is asked only if all pieces were accepted. The digest it fills in is not used, since
    // the sink compares the bytes themselves.
    if (!fed || !decoder.Finish(md5)) {
        return std::string("the upgrader would refuse it: ") + PatchFaultText(decoder.Fault());
    }
    return sink.Same() ? "" : "applied, it does not give the new file";
}

}  // namespace

PatchMade MakePatch(const fs::path& oldFile, const fs::path& newFile, uint64_t newSize,
                    const fs::path& patchPath) {
    // Both names derive from the patch's own path, so patches for different pairs do not share
    // part files.
    PartFile delta(patchPath.u8string() + ".vcdiff.part");
    PartFile zipped(patchPath.u8string() + ".part");
    bool missing = false;
    const std::string error = RunXdelta3(oldFile, newFile, delta.Path(), &missing);
    if (!error.empty()) {
        PatchMade made = Failed(error);
        // Told apart from other failures because RunPatch stops the whole run on it.
        if (missing) made.result = PatchMade::Result::kNoXdelta3;
        return made;
    }
    PatchMade made;
    if (!GzipFile(delta.Path(), zipped.Path(), &made.bytes)) {
        return Failed("cannot be written: " + zipped.Path().u8string());
    }
    // Multiplied out to stay in whole numbers. For a file of 1000 bytes, a patch of 799 passes
    // (79900 < 80000) and one of 800 is too large. This comes before Verify, which would be wasted
    // on a patch that is dropped.
    if (made.bytes * 100 >= newSize * kMaxPatchPercent) {
        made.result = PatchMade::Result::kTooLarge;
        return made;
    }
    const std::string fault = Verify(zipped.Path(), oldFile, newFile, newSize);
    if (!fault.empty()) return Failed(fault);
    // The rename comes last, so what this call puts under the final name has been decoded and
    // compared.
    if (!zipped.KeepAs(patchPath)) return Failed("cannot be written: " + patchPath.u8string());
    made.result = PatchMade::Result::kKept;
    return made;
}
