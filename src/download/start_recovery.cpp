#include "download/start_recovery.h"

#include <cctype>
#include <string>
#include <vector>

#include "download/install_journal.h"
#include "download/install_leftovers.h"
#include "download/install_settle.h"
#include "download/item_path.h"
#include "platform/file_system.h"
#include "platform/install_files.h"

namespace {

bool AllOf(const std::string& text, size_t from, int (*test)(int)) {
    for (size_t i = from; i < text.size(); ++i) {
        if (!test(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool HasHexSuffix(const std::string& name, const std::string& prefix) {
    return StartsWith(name, prefix) && name.size() == prefix.size() + kLeftoverSuffixDigits &&
           AllOf(name, prefix.size(), [](int c) { return std::isxdigit(c); });
}

// Copies that replaced one installed file at a time were written beside it
// under a temporary name, and renamed when whole: ".upgrade-" and a decimal
// number on POSIX, "~upgrade-" and eight hexadecimal digits on Windows. Old
// copies that could not be deleted when their installation finished wait
// under names of their own.
bool IsLeftoverCopyName(const std::string& name) {
    static const std::string kPosixPrefix = ".upgrade-";
    static const std::string kWindowsPrefix = "~upgrade-";
    if (HasHexSuffix(name, kOldCopyPrefix)) return true;
    if (StartsWith(name, kPosixPrefix)) {
        return AllOf(name, kPosixPrefix.size(), [](int c) { return std::isdigit(c); });
    }
    return HasHexSuffix(name, kWindowsPrefix);
}

// A real journal for a list of the longest lines is a few kilobytes.
constexpr size_t kMaxJournalBytes = 64 * 1024;

// The journal's names are checked already; what stands on the way to them
// must be real directories too, not links that lead elsewhere.
bool PathsStayInside(const InstallFolder& folder, const InstallJournal& journal) {
    const auto isDirectoryOrMissing = [](const std::string& path) {
        const PathKind kind = KindOfPath(path.c_str());
        return kind == PathKind::kDirectory || kind == PathKind::kMissing;
    };
    if (!isDirectoryOrMissing(folder.NewDir()) || !isDirectoryOrMissing(folder.OldDir())) {
        return false;
    }
    for (const InstallJournal::Item& item : journal.items) {
        for (const std::string& dir : DirectoriesOf(item.name)) {
            if (!isDirectoryOrMissing(folder.Installed(dir)) ||
                !isDirectoryOrMissing(folder.Staged(dir)) ||
                !isDirectoryOrMissing(folder.MovedAside(dir))) {
                return false;
            }
        }
    }
    return true;
}

bool Settle(const InstallFolder& folder) {
    // Without a journal nothing was moved yet: the folder holds staged copies only.
    if (KindOfPath(folder.Journal().c_str()) == PathKind::kMissing) {
        return RemoveTree(folder.Dir().c_str());
    }
    std::string text;
    InstallJournal journal;
    return ReadSmallFile(folder.Journal().c_str(), kMaxJournalBytes, &text) &&
           ParseJournal(text, &journal) && PathsStayInside(folder, journal) &&
           SettleInstallation(folder, journal);
}

// A journal that cannot be trusted is never acted on, and a folder that cannot
// be settled now must not keep every later upgrade from installing: either
// goes aside whole, with everything it holds.
void SettleLeftInstallation(const InstallFolder& folder) {
    const PathKind kind = KindOfPath(folder.Dir().c_str());
    if (kind == PathKind::kMissing) return;
    if (kind == PathKind::kDirectory && Settle(folder)) return;
    SetAsideFolder(folder);
}

void RemoveLeftoverCopies(const std::string& dir) {
    std::vector<std::string> names;
    if (!ListDirectory(dir.c_str(), &names)) return;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        if (IsLeftoverCopyName(name) && KindOfPath(path.c_str()) == PathKind::kFile) {
            DeleteFileAt(path.c_str());
        }
    }
}

}  // namespace

void RecoverAtStart(const char* targetDir) {
    const InstallFolder folder(targetDir);
    SettleLeftInstallation(folder);
    RemoveLeftoverCopies(folder.TargetDir());
    RemoveAbandonedRunDirectories();
}
