#include "download/start_recovery.h"

#include <cctype>
#include <string>
#include <vector>

#include "download/install_journal.h"
#include "download/install_settle.h"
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

// Copies that replaced one installed file at a time were written beside it
// under a temporary name, and renamed when whole: ".upgrade-" and a decimal
// number on POSIX, "~upgrade-" and eight hexadecimal digits on Windows.
bool IsPartialCopyName(const std::string& name) {
    static const std::string kPosixPrefix = ".upgrade-";
    static const std::string kWindowsPrefix = "~upgrade-";
    if (StartsWith(name, kPosixPrefix)) {
        return AllOf(name, kPosixPrefix.size(), [](int c) { return std::isdigit(c); });
    }
    return StartsWith(name, kWindowsPrefix) && name.size() == kWindowsPrefix.size() + 8 &&
           AllOf(name, kWindowsPrefix.size(), [](int c) { return std::isxdigit(c); });
}

void SettleLeftInstallation(const InstallFolder& folder) {
    if (KindOfPath(folder.Dir().c_str()) != PathKind::kDirectory) return;
    std::string text;
    if (!ReadSmallFile(folder.Journal().c_str(), &text)) {
        // Without a journal nothing was moved yet: the folder holds staged copies only.
        if (KindOfPath(folder.Journal().c_str()) == PathKind::kMissing) {
            RemoveTree(folder.Dir().c_str());
        }
        return;
    }
    InstallJournal journal;
    // A journal that cannot be read says nothing safe to act on: all stays.
    if (ParseJournal(text, &journal)) SettleInstallation(folder, journal);
}

void RemovePartialCopies(const std::string& dir) {
    std::vector<std::string> names;
    if (!ListDirectory(dir.c_str(), &names)) return;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        if (IsPartialCopyName(name) && KindOfPath(path.c_str()) == PathKind::kFile) {
            DeleteFileAt(path.c_str());
        }
    }
}

}  // namespace

void RecoverAtStart(const char* targetDir) {
    const InstallFolder folder(targetDir);
    SettleLeftInstallation(folder);
    RemovePartialCopies(folder.TargetDir());
    RemoveAbandonedRunDirectories();
}
