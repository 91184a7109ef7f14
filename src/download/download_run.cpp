#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "download/attempt_failure.h"
#include "download/attempt_handles.h"
#include "download/digest_check.h"
#include "download/downloader.h"
#include "download/installed_copy.h"
#include "download/installer.h"
#include "download/item_path.h"
#include "download/patch_fetch.h"
#include "download/resume_store.h"
#include "download/run_reporter.h"
#include "download/status.h"
#include "download/transfer.h"
#include "download/transfer_buffer.h"
#include "download/watched_file.h"
#include "platform/file_system.h"
#include "platform/install_files.h"
#include "platform/program_directory.h"
#include "platform/stop_signal.h"
#include "util/messages.h"

namespace {

constexpr int kErrorMessageBytes = 249;

// An error the run did not raise itself, described by its own message.
void SetErrorStatus(const char* message) {
    char cut[kErrorMessageBytes + 1];
    std::snprintf(cut, sizeof cut, "%s", message);
    SetStatus(msg::kDownloadFailedFmt, cut);
}

class DownloadRun {
  public:
    DownloadRun(const CDownloader& job, StopSignal& stop)
        : m_job(job),
          m_stop(stop),
          m_reporter(job.m_hNotifyWnd, stop, job.m_options.pauseMs, job.m_options.statusPosted),
          m_context{job.m_options, stop, m_reporter, m_buffer} {}

    // Runs to the end; nothing escapes.
    uint32_t Execute();

  private:
    uint32_t Proceed();
    uint32_t FailBeforeDownloading();
    bool Stopped() const { return m_stop.IsStopRequested(); }
    uint32_t StartServer() const;
    bool Attempt(uint32_t index, const char* root);
    void FetchAndVerify(uint32_t index, const char* root, AttemptFailure& answer);
    void FetchInto(uint32_t index, const char* root, uint32_t stored, AttemptHandles& handles,
                   AttemptFailure& answer, InstalledCopy& copy);
    bool KeepsInstalledCopy(const DownloadItem& item, InstalledCopy& copy);
    bool Patched(uint32_t index, const char* root, InstalledCopy& copy, AttemptHandles& handles,
                 AttemptFailure& answer);
    void Announce(const DownloadItem& item);
    uint32_t OpenItemFile(uint32_t index, AttemptHandles& handles, WatchedFile** entry);
    void LeaveStore(uint32_t index, AttemptHandles& handles);
    // Fetches the item into the attempt's file, which holds `stored` bytes of
    // it; true when the file matches the listed digest or none is listed.
    // False also when the answer could not continue the stored bytes.
    bool Fetch(uint32_t index, const char* root, uint32_t stored, AttemptHandles& handles,
               AttemptFailure& answer, BodyTaken* taken);
    void ShowVerifying();
    void ReportFailure(AttemptFailure& failure) const;
    void DeleteDownloaded(uint32_t index) const;
    bool MakeRunDirectory();
    void DeleteRunDirectory();
    uint32_t Install();
    uint32_t GiveUp();

    const CDownloader& m_job;
    StopSignal& m_stop;
    RunReporter m_reporter;
    TransferBuffer m_buffer;
    const TransferContext m_context;
    char m_szRunDir[kMaxPathBytes] = {};
    ResumeStore m_store;
    // Each item's file, by the item's index: in the store or in the run directory.
    std::vector<ItemFile> m_files;
    // Marks the run directory as ours and in use, so that no start of the
    // program removes it while this run lives, and a later one removes it
    // when a stopped or killed run left it.
    std::unique_ptr<RunDirectoryHold> m_hold;
};

uint32_t DownloadRun::Execute() {
    try {
        const uint32_t result = Proceed();
        // A stopped run leaves what can be continued, and nothing else.
        if (Stopped()) m_store.Tidy();
        return result;
    } catch (...) {
        // Outside an attempt only an exhausted system throws. The window must
        // still learn that the run has ended, or its Exit stays locked.
        if (Stopped()) return 0;
        try {
            m_reporter.Finish(false);
        } catch (...) {
        }
        return 0;
    }
}

uint32_t DownloadRun::Proceed() {
    // A directory that cannot take the files is found before anything is downloaded.
    if (!CanCreateFileIn(m_job.m_szTargetDir)) {
        SetStatus(msg::kWriteFileFailedFmt, m_job.m_szTargetDir);
        return FailBeforeDownloading();
    }
    // The downloads wait in a directory of their own that nobody else can enter.
    if (!MakeRunDirectory()) return FailBeforeDownloading();
    m_store.Open(m_job);
    m_files.resize(m_job.m_nItemCount);
    uint32_t server = StartServer();
    uint32_t failures = 0;
    for (uint32_t index = 0; index < m_job.m_nItemCount;) {
        const bool fetched = Attempt(index, m_job.m_szServerRoots[server]);
        if (Stopped()) return 0;
        if (fetched) {
            ++index;
            continue;
        }
        DeleteDownloaded(index);
        if (++failures >= m_job.m_nServerCount) return GiveUp();
        server = (server + 1) % m_job.m_nServerCount;
        SetStatus(msg::kTryNextServer);
        if (!m_reporter.ShowStatus()) return 0;
    }
    return Install();
}

// False with the failure's text in g_szStatus.
bool DownloadRun::MakeRunDirectory() {
    int error = 0;
    if (CreateRunDirectory(m_szRunDir)) {
        m_hold = HoldRunDirectory(m_szRunDir);
        if (m_hold) return true;
        error = LastSystemError();
        RemoveTree(m_szRunDir);
    } else {
        error = LastSystemError();
    }
    SetStatus(msg::kCreateFileFailedFmt, error);
    return false;
}

void DownloadRun::DeleteRunDirectory() {
    if (RemoveTree(m_szRunDir)) m_hold->RemoveMark();
    m_hold.reset();
}

uint32_t DownloadRun::FailBeforeDownloading() {
    if (!m_reporter.ShowStatus()) return 0;
    m_reporter.Finish(false);
    return 0;
}

uint32_t DownloadRun::StartServer() const {
    const int start = m_job.m_options.startServer;
    if (start >= 0) return static_cast<uint32_t>(start) % m_job.m_nServerCount;
    // Runs spread over the roots.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<uint32_t>(std::rand()) % m_job.m_nServerCount;
}

// True when the item arrived (and matched its digest). Nothing escapes: a
// failure leaves its text in g_szStatus.
bool DownloadRun::Attempt(uint32_t index, const char* root) {
    AttemptFailure failure;
    try {
        FetchAndVerify(index, root, failure);
        return true;
    } catch (const AttemptAbandoned&) {
    } catch (const std::bad_alloc&) {
        SetErrorStatus(msg::kOutOfMemory);
    } catch (const std::exception& error) {
        SetErrorStatus(error.what());
    } catch (...) {
        SetErrorStatus("");
    }
    ReportFailure(failure);
    return false;
}

void DownloadRun::ReportFailure(AttemptFailure& failure) const {
    if (Stopped() || !m_job.m_options.attemptFailed) return;
    try {
        failure.text = g_szStatus;
        m_job.m_options.attemptFailed(failure);
    } catch (...) {
        // What watches the run never changes it.
    }
}

void DownloadRun::FetchAndVerify(uint32_t index, const char* root, AttemptFailure& answer) {
    const DownloadItem& item = m_job.m_pItems[index];
    InstalledCopy copy;
    if (KeepsInstalledCopy(item, copy)) {
        m_files[index].kept = true;
        return;
    }
    Announce(item);
    AttemptHandles handles;
    WatchedFile* entry = nullptr;
    const uint32_t stored = OpenItemFile(index, handles, &entry);
    try {
        FetchInto(index, root, stored, handles, answer, copy);
    } catch (const AttemptAbandoned&) {
        if (!entry || !entry->WriteFailed() || Stopped()) throw;
        // The store must never fail a run that would succeed without it: on
        // a full disk the item goes where it would have gone without one, in
        // this attempt and from this server.
        LeaveStore(index, handles);
        Announce(item);
        FetchInto(index, root, 0, handles, answer, copy);
    }
}

// An installed copy of the listed size is read for its MD5 under the
// verifying text; when it is the listed file, nothing is fetched for it.
bool DownloadRun::KeepsInstalledCopy(const DownloadItem& item, InstalledCopy& copy) {
    if (!IsResumable(item)) return false;
    copy.file = OpenInstalledCopy(m_job.m_szTargetDir, item);
    if (!copy.file || copy.file->Size() != static_cast<uint64_t>(item.nSize)) return false;
    ShowVerifying();
    copy.digested = DigestOfFile(*copy.file, m_stop, copy.md5);
    if (Stopped()) throw AttemptAbandoned();
    return copy.digested && DigestMatches(copy.md5, item.szDigest);
}

// True when a patch from the root made the listed file from the installed
// copy. Without one the file is empty again, for the whole file.
bool DownloadRun::Patched(uint32_t index, const char* root, InstalledCopy& copy,
                          AttemptHandles& handles, AttemptFailure& answer) {
    if (!copy.file) return false;
    if (!copy.digested) copy.digested = DigestOfFile(*copy.file, m_stop, copy.md5);
    if (Stopped()) throw AttemptAbandoned();
    if (!copy.digested) return false;
    const DownloadItem& item = m_job.m_pItems[index];
    const PatchOutcome outcome = FetchPatch(m_context, root, item, *copy.file, copy.md5,
                                            m_files[index].path.c_str(), handles, answer);
    if (outcome == PatchOutcome::kApplied) return true;
    Announce(item);
    return false;
}

void DownloadRun::FetchInto(uint32_t index, const char* root, uint32_t stored,
                            AttemptHandles& handles, AttemptFailure& answer, InstalledCopy& copy) {
    const DownloadItem& item = m_job.m_pItems[index];
    WritableFile& file = *handles.file;
    const auto size = static_cast<uint32_t>(item.nSize);
    // A whole file waiting in the store is checked like a joined one.
    BodyTaken taken = BodyTaken::kJoined;
    if (m_files[index].inStore && stored == size) {
        m_reporter.Progress(size, size);
        ShowVerifying();
        if (FileMatchesDigest(file, item.szDigest, m_job.m_options.digestViewBytes, m_stop)) return;
    } else if (stored == 0 && Patched(index, root, copy, handles, answer)) {
        ShowVerifying();
        return;
    } else if (Fetch(index, root, stored, handles, answer, &taken)) {
        return;
    }
    // Continuing must never fail a download that would succeed without it:
    // after an answer that could not continue the stored bytes, or a joined
    // file that failed its digest, the file is fetched once more, whole, from
    // the same server.
    if (taken != BodyTaken::kWhole) {
        if (!file.Truncate()) FailAttempt(msg::kWriteFileFailedFmt, m_files[index].path.c_str());
        Announce(item);
        if (Fetch(index, root, 0, handles, answer, &taken)) return;
    }
    // A wrong file is nothing to continue from.
    file.Truncate();
    FailAttempt(msg::kDigestMismatch);
}

bool DownloadRun::Fetch(uint32_t index, const char* root, uint32_t stored, AttemptHandles& handles,
                        AttemptFailure& answer, BodyTaken* taken) {
    const DownloadItem& item = m_job.m_pItems[index];
    const bool checked = item.szDigest[0] != '\0';
    BodyDigest digest;
    *taken = TransferFile(m_context, root, item, stored, m_files[index].path.c_str(), handles,
                          answer, checked ? &digest : nullptr);
    if (*taken == BodyTaken::kNothing) return false;
    if (!checked) return true;
    ShowVerifying();
    if (digest.taken) return DigestMatches(digest.md5, item.szDigest);
    return FileMatchesDigest(*handles.file, item.szDigest, m_job.m_options.digestViewBytes, m_stop);
}

void DownloadRun::Announce(const DownloadItem& item) {
    SetStatus(msg::kDownloadingFmt, item.szName);
    m_reporter.BeginAttempt();
    if (!m_reporter.ShowStatus()) throw AttemptAbandoned();
}

// Opens the item's entry in the store, watched for a full disk (`entry`), or
// else a new file in the run directory; returns how many of its bytes the
// file holds already.
uint32_t DownloadRun::OpenItemFile(uint32_t index, AttemptHandles& handles, WatchedFile** entry) {
    const DownloadItem& item = m_job.m_pItems[index];
    char path[kMaxPathBytes];
    uint32_t stored = 0;
    if (std::unique_ptr<WritableFile> opened = m_store.OpenEntry(item, path, &stored)) {
        auto watched = std::make_unique<WatchedFile>(std::move(opened));
        *entry = watched.get();
        handles.file = std::move(watched);
    }
    m_files[index].inStore = handles.file != nullptr;
    if (!handles.file) {
        if (!ComposeItemPath(path, m_szRunDir, item.szName)) {
            FailAttempt(msg::kCreateFileFailedFmt, kPathTooLongError);
        }
        if (!CreateItemDirectories(m_szRunDir, item.szName)) {
            FailAttempt(msg::kCreateFileFailedFmt, LastSystemError());
        }
        handles.file = CreateWritableFile(path);
        if (!handles.file) FailAttempt(msg::kCreateFileFailedFmt, LastSystemError());
    }
    m_files[index].path = path;
    return stored;
}

// Deletes the item's entry, giving its disk back, and opens a new file in the
// run directory instead; later items wait there too.
void DownloadRun::LeaveStore(uint32_t index, AttemptHandles& handles) {
    handles.file.reset();
    DeleteFileAt(m_files[index].path.c_str());
    m_store.StopTaking();
    WatchedFile* entry = nullptr;
    OpenItemFile(index, handles, &entry);
}

void DownloadRun::ShowVerifying() {
    SetStatus(msg::kVerifying);
    if (!m_reporter.ShowStatus()) throw AttemptAbandoned();
}

// The bytes of an entry in the store wait for the next attempt.
void DownloadRun::DeleteDownloaded(uint32_t index) const {
    if (m_files[index].inStore) return;
    char path[kMaxPathBytes];
    if (ComposeItemPath(path, m_szRunDir, m_job.m_pItems[index].szName)) DeleteFileAt(path);
}

// Once begun, the installation settles even when a stop arrives, so that the
// installation directory holds the old set or the new one; a stopped run just
// says nothing more.
uint32_t DownloadRun::Install() {
    // Until here a stop ends the run as it does while downloading.
    if (Stopped()) return 0;
    m_buffer.Free();
    SetStatus(msg::kInstalling);
    m_reporter.Lock();
    m_reporter.ShowStatus();
    std::string failedPath;
    const bool installed = InstallItems(m_job, m_files, &failedPath);
    DeleteRunDirectory();
    if (installed) {
        m_store.Empty();
    } else {
        m_store.Tidy();
        SetStatus(msg::kWriteFileFailedFmt, failedPath.c_str());
        m_reporter.ShowStatus();
    }
    if (Stopped()) return 0;
    m_reporter.Finish(installed);
    return installed ? 1 : 0;
}

uint32_t DownloadRun::GiveUp() {
    if (!m_reporter.ShowStatus()) return 0;
    // Every listed name goes with the run's private directory; what can be
    // continued waits in the store.
    DeleteRunDirectory();
    m_store.Tidy();
    m_buffer.Free();
    m_reporter.Finish(false);
    return 0;
}

}  // namespace

uint32_t DownloadThreadProc(void* job) {
    if (!job) return 0;
    CDownloader& downloader = *static_cast<CDownloader*>(job);
    if (downloader.m_nServerCount == 0) return 0;
    // Called on a thread of its own, the run answers that thread's stop requests.
    StopSignal neverStopped;
    StopSignal& stop = downloader.m_hThread ? downloader.m_hThread->Stop() : neverStopped;
    DownloadRun run(downloader, stop);
    return run.Execute();
}
