#include "download/install_settle.h"

#include "download/install_leftovers.h"
#include "platform/file_system.h"
#include "platform/install_files.h"

namespace {

bool RollBackItem(const InstallFolder& folder, const InstallJournal::Item& item) {
    const std::string installed = folder.Installed(item.name);
    if (item.hadOld) {
        const PathKind aside = KindOfPath(folder.MovedAside(item.name).c_str());
        if (aside == PathKind::kMissing) return true;  // never moved, or already back
        if (aside != PathKind::kFile) return false;
        // With the old file aside, what stands at its place is the new one.
        const PathKind placed = KindOfPath(installed.c_str());
        if (placed == PathKind::kFile && !DeleteFileAt(installed.c_str())) return false;
        if (placed != PathKind::kFile && placed != PathKind::kMissing) return false;
        return MovePath(folder.MovedAside(item.name).c_str(), installed.c_str());
    }
    // A file new to the directory was moved in once its staged copy is gone.
    const PathKind staged = KindOfPath(folder.Staged(item.name).c_str());
    if (staged == PathKind::kFile) return true;
    if (staged != PathKind::kMissing) return false;
    const PathKind placed = KindOfPath(installed.c_str());
    if (placed == PathKind::kMissing) return true;
    return placed == PathKind::kFile && DeleteFileAt(installed.c_str());
}

bool NewFileInPlace(const InstallFolder& folder, const InstallJournal::Item& item) {
    return KindOfPath(folder.Staged(item.name).c_str()) == PathKind::kMissing &&
           KindOfPath(folder.Installed(item.name).c_str()) == PathKind::kFile;
}

// An old copy that resists deletion, as the image of a program still running
// does on Windows, goes where it blocks nothing.
bool DiscardOldCopy(const InstallFolder& folder, const InstallJournal::Item& item) {
    const std::string aside = folder.MovedAside(item.name);
    const PathKind kind = KindOfPath(aside.c_str());
    if (kind == PathKind::kMissing) return true;
    if (kind != PathKind::kFile) return false;
    return DeleteFileAt(aside.c_str()) || SetAsideOldCopy(folder, item.name);
}

}  // namespace

bool RollBackInstallation(const InstallFolder& folder, const InstallJournal& journal) {
    bool undone = true;
    for (auto item = journal.items.rbegin(); item != journal.items.rend(); ++item) {
        undone = RollBackItem(folder, *item) && undone;
    }
    // A directory that holds something not ours stays.
    for (auto dir = journal.createdDirs.rbegin(); dir != journal.createdDirs.rend(); ++dir) {
        RemoveEmptyDirectory(folder.Installed(*dir).c_str());
    }
    if (!undone) return false;
    FlushDirectory(folder.TargetDir().c_str());
    return RemoveTree(folder.Dir().c_str());
}

bool FinishInstallation(const InstallFolder& folder, const InstallJournal& journal) {
    // An old copy is the only one left of its file until the new one stands.
    for (const InstallJournal::Item& item : journal.items) {
        if (!NewFileInPlace(folder, item)) return false;
    }
    if (!RemoveTree(folder.NewDir().c_str())) return false;
    for (const InstallJournal::Item& item : journal.items) {
        if (item.hadOld && !DiscardOldCopy(folder, item)) return false;
    }
    return RemoveTree(folder.OldDir().c_str()) && DeleteFileAt(folder.Journal().c_str()) &&
           RemoveEmptyDirectory(folder.Dir().c_str());
}

bool SettleInstallation(const InstallFolder& folder, const InstallJournal& journal) {
    if (journal.state == InstallJournal::State::kCommitted) {
        return FinishInstallation(folder, journal);
    }
    return RollBackInstallation(folder, journal);
}
