#include "download/start_recovery.h"

#include <cctype>
#include <string>
#include <vector>

#include "download/install_journal.h"
#include "download/install_settle.h"
#include "platform/file_system.h"
#include "platform/install_files.h"

namespace {

// Copies that replaced one installed file at a time were written beside it
// under ".upgrade-" and a decimal number, and renamed when whole.
bool IsPartialCopyName(const std::string& name) {
    static const std::string kPrefix = ".upgrade-";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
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
