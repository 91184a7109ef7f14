#include "download/installer.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "download/install_journal.h"
#include "download/install_settle.h"
#include "download/installed_copy.h"
#include "download/item_path.h"
#include "platform/file_system.h"
#include "platform/install_files.h"
#include "platform/stop_signal.h"

namespace {

std::vector<std::string>::iterator FindName(std::vector<std::string>& names,
                                            const std::string& name) {
    return std::find_if(names.begin(), names.end(), [&name](const std::string& known) {
        return NamesOneFile(known.c_str(), name.c_str());
    });
}

// Items that name one file as the installation directory's file system
// compares names are installed once, from the later item's file and under
// its name. The indices of the items installed, in the list's order of names.
std::vector<uint32_t> DistinctItems(const CDownloader& job) {
    std::vector<std::string> names;
    std::vector<uint32_t> items;
    for (uint32_t index = 0; index < job.m_nItemCount; ++index) {
        const std::string name = job.m_pItems[index].szName;
        const auto known = FindName(names, name);
        if (known == names.end()) {
            names.push_back(name);
            items.push_back(index);
        } else {
            *known = name;
            items[static_cast<size_t>(known - names.begin())] = index;
        }
    }
    return items;
}

class Installation {
  public:
    Installation(const CDownloader& job, const std::vector<ItemFile>& files)
        : m_job(job), m_files(files), m_folder(job.m_szTargetDir) {}

    bool Run(std::string* failedPath);

  private:
    bool Install();
    // Every step that changes a directory passes here first, so that tests
    // can fail it or end the process just before it.
    bool Step(const std::string& path);
    bool Plan();
    bool StillListed(uint32_t index);
    bool PlanDirectories(const std::string& name);
    bool Stage();
    bool StageItem(size_t item);
    bool UsedLater(size_t item) const;
    InstallJournal PutBackTaken();
    bool Swap();
    bool SwapItem(const InstallJournal::Item& item);
    bool WriteJournal();

    const CDownloader& m_job;
    const std::vector<ItemFile>& m_files;
    InstallFolder m_folder;
    InstallJournal m_journal;
    // The file each journal item is installed from.
    std::vector<ItemFile> m_sources;
    // The journal items staged by taking a store entry, and how many items
    // the swap has begun to move: the others' files are untouched.
    std::vector<size_t> m_taken;
    size_t m_swapBegun = 0;
    std::string m_failedPath;
    uint32_t m_nextStep = 0;
};

bool Installation::Run(std::string* failedPath) {
    const bool installed = Install();
    if (!installed) *failedPath = m_failedPath;
    return installed;
}

bool Installation::Install() {
    if (!Plan()) return false;
    // A private folder already there is one the start could not settle: it
    // is left alone, and nothing is installed over it.
    if (!Step(m_folder.Dir()) || !MakeDirectory(m_folder.Dir().c_str())) return false;
    if (Stage() && Swap()) {
        FinishInstallation(m_folder, m_journal);
        return true;
    }
    if (m_journal.state == InstallJournal::State::kCommitted) {
        // The commit may have reached the disk: the next start must not
        // finish what is being undone here.
        m_journal.state = InstallJournal::State::kSwapping;
        WriteFileAtomically(m_folder.Journal().c_str(), FormatJournal(m_journal));
    }
    RollBackInstallation(m_folder, PutBackTaken());
    return false;
}

bool Installation::Step(const std::string& path) {
    m_failedPath = path;
    const auto& hook = m_job.m_options.installStep;
    if (!hook || hook(m_nextStep++)) return true;
    errno = EIO;
    return false;
}

bool Installation::Plan() {
    for (const uint32_t index : DistinctItems(m_job)) {
        const std::string name = m_job.m_pItems[index].szName;
        if (m_files[index].kept) {
            if (!StillListed(index)) return false;
            continue;
        }
        m_sources.push_back(m_files[index]);
        m_failedPath = m_folder.Installed(name);
        char fits[kMaxPathBytes];
        if (!ComposeItemPath(fits, m_folder.TargetDir().c_str(), name.c_str())) return false;
        if (!PlanDirectories(name)) return false;
        const PathKind kind = KindOfPath(m_failedPath.c_str());
        if (kind != PathKind::kFile && kind != PathKind::kMissing) return false;
        m_journal.items.push_back({name, kind == PathKind::kFile});
    }
    return true;
}

// A kept copy is looked at once more: one that changed since it was checked
// would otherwise stay as a wrong file. It fails the installation before
// anything moves, and the next run fetches it.
bool Installation::StillListed(uint32_t index) {
    const DownloadItem& item = m_job.m_pItems[index];
    m_failedPath = m_folder.Installed(item.szName);
    StopSignal neverStopped;
    return InstalledCopyIsListed(m_job.m_szTargetDir, item, neverStopped);
}

bool Installation::PlanDirectories(const std::string& name) {
    std::vector<std::string>& created = m_journal.createdDirs;
    for (const std::string& dir : DirectoriesOf(name)) {
        if (FindName(created, dir) != created.end()) continue;
        const PathKind kind = KindOfPath(m_folder.Installed(dir).c_str());
        if (kind == PathKind::kMissing) {
            created.push_back(dir);
        } else if (kind != PathKind::kDirectory) {
            m_failedPath = m_folder.Installed(dir);
            return false;
        }
    }
    return true;
}

bool Installation::Stage() {
    if (!Step(m_folder.NewDir()) || !MakeDirectory(m_folder.NewDir().c_str())) return false;
    if (!Step(m_folder.OldDir()) || !MakeDirectory(m_folder.OldDir().c_str())) return false;
    for (size_t i = 0; i < m_journal.items.size(); ++i) {
        if (!StageItem(i)) return false;
    }
    return true;
}

bool Installation::StageItem(size_t item) {
    const std::string& name = m_journal.items[item].name;
    const std::string staged = m_folder.Staged(name);
    if (!Step(staged) || !CreateItemDirectories(m_folder.NewDir().c_str(), name.c_str())) {
        return false;
    }
    const ItemFile& source = m_sources[item];
    const std::string model = m_folder.Installed(name);
    // An entry that another item installs too is copied for all but the
    // last; one that cannot be renamed is copied as before.
    if (source.inStore && !UsedLater(item) &&
        MoveFileDurably(source.path.c_str(), staged.c_str(), model.c_str())) {
        m_taken.push_back(item);
        return true;
    }
    return CopyFileDurably(source.path.c_str(), staged.c_str(), model.c_str());
}

bool Installation::UsedLater(size_t item) const {
    const auto later = m_sources.begin() + static_cast<std::ptrdiff_t>(item) + 1;
    return std::any_of(later, m_sources.end(),
                       [&](const ItemFile& file) { return file.path == m_sources[item].path; });
}

// Entries whose items the swap never reached go back to the store, so that a
// later run need not fetch them again, and leave the rollback's journal; the
// others go with the rollback. The journal on the disk still names them: a
// start that settles it finds nothing of theirs in the directory.
InstallJournal Installation::PutBackTaken() {
    InstallJournal undo = m_journal;
    for (auto item = m_taken.rbegin(); item != m_taken.rend(); ++item) {
        if (*item < m_swapBegun) continue;
        const std::string staged = m_folder.Staged(m_journal.items[*item].name);
        if (MovePath(staged.c_str(), m_sources[*item].path.c_str())) {
            undo.items.erase(undo.items.begin() + static_cast<std::ptrdiff_t>(*item));
        }
    }
    return undo;
}

bool Installation::Swap() {
    if (!WriteJournal()) return false;
    for (const std::string& dir : m_journal.createdDirs) {
        const std::string path = m_folder.Installed(dir);
        if (!Step(path) || !MakeDirectory(path.c_str())) return false;
    }
    for (const InstallJournal::Item& item : m_journal.items) {
        ++m_swapBegun;
        if (!SwapItem(item)) return false;
    }
    FlushDirectory(m_folder.TargetDir().c_str());
    for (const std::string& dir : m_journal.createdDirs) {
        FlushDirectory(m_folder.Installed(dir).c_str());
    }
    m_journal.state = InstallJournal::State::kCommitted;
    return WriteJournal();
}

bool Installation::SwapItem(const InstallJournal::Item& item) {
    const std::string installed = m_folder.Installed(item.name);
    if (item.hadOld) {
        const std::string aside = m_folder.MovedAside(item.name);
        if (!Step(installed) ||
            !CreateItemDirectories(m_folder.OldDir().c_str(), item.name.c_str())) {
            return false;
        }
        // Only a file goes aside: a directory there now is not ours to move.
        if (KindOfPath(installed.c_str()) != PathKind::kFile) return false;
        if (!MovePath(installed.c_str(), aside.c_str())) return false;
    }
    return Step(installed) && MovePath(m_folder.Staged(item.name).c_str(), installed.c_str());
}

bool Installation::WriteJournal() {
    const std::string journal = m_folder.Journal();
    return Step(journal) && WriteFileAtomically(journal.c_str(), FormatJournal(m_journal));
}

}  // namespace

bool InstallItems(const CDownloader& job, const std::vector<ItemFile>& files,
                  std::string* failedPath) {
    Installation installation(job, files);
    return installation.Run(failedPath);
}

bool InstallItems(const CDownloader& job, const char* runDir, std::string* failedPath) {
    std::vector<ItemFile> files;
    for (uint32_t index = 0; index < job.m_nItemCount; ++index) {
        char path[kMaxPathBytes];
        ComposeItemPath(path, runDir, job.m_pItems[index].szName);
        files.push_back({path, false});
    }
    return InstallItems(job, files, failedPath);
}
