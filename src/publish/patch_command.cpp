// upgrade-publish patch NEW_DIR OLD_DIR...: a patch from every older copy of
// every file of the release, in the release's patch folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "download/lists.h"
#include "publish/commands.h"
#include "publish/patch_maker.h"
#include "publish/release_folder.h"
#include "publish/verb_arguments.h"

namespace fs = std::filesystem;

namespace {

// One line of the table, already as text: `patch` holds a byte count or "not kept".
struct PatchRow {
    std::string file;
    std::string oldMd5;
    std::string patch;
    std::string percent;
};

// Digests become folder and file names here, so they need one spelling, also where the file system
// tells cases apart. Only A to Z change, whatever the locale.
std::string Lower(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return hex;
}

// `whole` must not be 0; PatchFile turns empty files away before it gets here. 1 of 8 bytes gives
// "12.5 %".
std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", double(part) * 100.0 / double(whole));
    return text;
}

void PrintTable(const std::vector<PatchRow>& rows, PublishIo& io) {
    // The headings are a row like the others, so the widths allow for them too.
    std::vector<PatchRow> all = {{"FILE", "OLD MD5", "PATCH", "OF FILE"}};
    all.insert(all.end(), rows.begin(), rows.end());
    size_t widths[3] = {};
    for (const PatchRow& row : all) {
        widths[0] = std::max(widths[0], row.file.size());
        widths[1] = std::max(widths[1], row.oldMd5.size());
        widths[2] = std::max(widths[2], row.patch.size());
    }
    for (const PatchRow& row : all) {
        const std::string cells[3] = {row.file, row.oldMd5, row.patch};
        for (size_t i = 0; i < 3; ++i) {
            // Pads to the widest cell plus two: in a column 9 wide, "FILE" is followed by 7
            // spaces. The last column is written without padding.
            io.out << cells[i] << std::string(widths[i] + 2 - cells[i].size(), ' ');
        }
        io.out << row.percent << "\n";
    }
}

// The same file below an old release folder, if it has one.
bool OldCopy(const std::string& oldDir, const ReleaseFile& file, ReleaseFile* old) {
    // The old copy has the same parts as the new file, so both go by one name in the release.
    old->parts = file.parts;
    old->path = fs::u8path(oldDir);
    for (const std::string& part : file.parts) old->path /= fs::u8path(part);
    std::error_code code;
    // A file that is new in this release has no old copy; that is no error, and PatchFile goes on
    // to the next folder.
    if (!fs::is_regular_file(old->path, code)) return false;
    old->size = fs::file_size(old->path, code);
    // A copy whose size cannot be read counts as none.
    return !code;
}

// One run of the command: PatchFile is called per release file and gathers the table rows and the
// exit code, and Tidy comes after the last of them. A false from PatchFile or PatchFrom means that
// the complaint is written and the code set, so the caller only has to stop.
class PatchRun {
  public:
    PatchRun(const std::string& newDir, PublishIo& io)
        : m_folder(fs::u8path(newDir) / kPatchFolderName), m_io(io) {}

    // Every patch for `file` from the old folders; false when the run must stop.
    bool PatchFile(const ReleaseFile& file, const std::vector<std::string>& oldDirs) {
        // There is nothing to save on an empty file, and its size would be the divisor in Percent.
        if (file.size == 0) return true;
        Refusal error;
        std::string newMd5;
        // The new file is digested once, before the loop, since its MD5 names the folder for the
        // patches from all its old copies.
        if (DigestFile(file, &newMd5, &error) != DigestResult::kDone) return Fail(error);
        for (const std::string& oldDir : oldDirs) {
            ReleaseFile old;
            std::string oldMd5;
            if (!OldCopy(oldDir, file, &old)) continue;
            if (DigestFile(old, &oldMd5, &error) != DigestResult::kDone) return Fail(error);
            // A patch lies at new MD5 / old MD5 below the patch folder, so its place depends on
            // the two contents and not on the file's name.
            const fs::path path = m_folder / Lower(newMd5) / Lower(oldMd5);
            // Equal digests need no patch. The insert fails when this pair of contents has been
            // met before, as when two old folders hold the same copy, so each pair is tried once
            // and has one row.
            if (oldMd5 == newMd5 || !m_made.insert(path.u8string()).second) continue;
            if (!PatchFrom(file, old, Lower(oldMd5), path)) return false;
        }
        return true;
    }

    // What cannot be listed cannot be patched either; said, never skipped in silence.
    void Refuse(const Refusal& refusal) {
        Complain(m_io, refusal.file, refusal.rule);
        // The larger code wins, so a later, lesser problem cannot lower one already set.
        m_code = std::max(m_code, kExitProblems);
    }

    // Folders made for patches that were not kept go again.
    void Tidy() {
        std::error_code ignored;
        for (fs::directory_iterator it(m_folder, ignored); it != fs::directory_iterator();
             it.increment(ignored)) {
            // fs::remove deletes a folder only when it is empty, so those that hold patches stay,
            // and with them the patch folder below. The errors this gives are expected and
            // dropped.
            if (it->is_directory(ignored)) fs::remove(it->path(), ignored);
        }
        fs::remove(m_folder, ignored);
    }

    const std::vector<PatchRow>& Rows() const { return m_rows; }
    int Code() const { return m_code; }

  private:
    bool Fail(const Refusal& error) {
        Complain(m_io, error.file, error.rule);
        // Set outright, not through max: after this the run ends.
        m_code = kExitUsage;
        return false;
    }

    bool PatchFrom(const ReleaseFile& file, const ReleaseFile& old, const std::string& oldMd5,
                   const fs::path& path) {
        std::error_code code;
        fs::create_directories(path.parent_path(), code);
        // A folder that is there already is no error, which matters from the second old copy of a
        // file on.
        if (code) return Fail({path.parent_path().u8string(), "cannot be made: " + code.message()});
        const PatchMade made = MakePatch(old.path, file.path, file.size, path);
        // Worked out before the result is looked at; a failed patch has a percentage too, but it
        // is not shown.
        const std::string percent = Percent(made.bytes, file.size);
        switch (made.result) {
            case PatchMade::Result::kKept:
                m_rows.push_back({ShownName(file), oldMd5, std::to_string(made.bytes), percent});
                return true;
            case PatchMade::Result::kTooLarge:
                m_rows.push_back({ShownName(file), oldMd5, "not kept", percent});
                return true;
            // Without the program every further patch would fail in the same way, so the run stops
            // at the first.
            case PatchMade::Result::kNoXdelta3:
                return Fail({"xdelta3",
                             "not found on PATH; it makes the patches: install "
                             "Debian's package xdelta3 (apt-get install xdelta3), or "
                             "on Windows put xdelta3.exe on PATH"});
            // A failure with one pair says nothing about the others: it is reported, the exit code
            // remembers it, and the run goes on.
            case PatchMade::Result::kFailed:
                Complain(m_io, ShownName(file) + " from " + old.path.u8string(), made.error);
                m_code = std::max(m_code, kExitProblems);
                return true;
        }
        return true;
    }

    fs::path m_folder;
    PublishIo& m_io;
    // Paths of the patches tried in this run, whether kept or not.
    std::set<std::string> m_made;
    std::vector<PatchRow> m_rows;
    int m_code = kExitAllGood;
};

}  // namespace

int RunPatch(const std::vector<std::string>& args, PublishIo& io) {
    if (AsksForHelp(args, {})) return ShowHelp(io);
    // Whatever starts with a dash is refused as an unknown option; a folder named that way can be
    // given as ./-old.
    const bool operandsOnly = std::none_of(
        args.begin(), args.end(), [](const std::string& arg) { return arg.rfind("-", 0) == 0; });
    if (args.size() < 2 || !operandsOnly) {
        Complain(io, "patch", "usage: upgrade-publish patch NEW_DIR OLD_DIR...");
        return kExitUsage;
    }
    // All old folders are looked at before the first patch is made, so a mistyped last one does
    // not stop the run halfway.
    for (const std::string& oldDir : std::vector<std::string>(args.begin() + 1, args.end())) {
        std::error_code code;
        if (!fs::is_directory(fs::u8path(oldDir), code)) {
            Complain(io, oldDir, "not a folder");
            return kExitUsage;
        }
    }
    std::vector<ReleaseFile> files;
    std::vector<Refusal> refused;
    Refusal error;
    if (!CollectReleaseFiles(args[0], {}, &files, &refused, &error)) {
        Complain(io, error.file, error.rule);
        return kExitUsage;
    }
    PatchRun run(args[0], io);
    for (const Refusal& refusal : refused) run.Refuse(refusal);
    // Turns false when PatchFile says stop; the loop ends, and the table, which would be
    // incomplete, is not printed. Tidy runs either way.
    bool whole = true;
    for (size_t i = 0; whole && i < files.size(); ++i) {
        whole = run.PatchFile(files[i], {args.begin() + 1, args.end()});
    }
    run.Tidy();
    if (whole) PrintTable(run.Rows(), io);
    return run.Code();
}
