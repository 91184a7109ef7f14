// The record of one upgrade run: where to download from, which files, where to
// install them and which window to keep informed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/file_size_limit.h"
#include "platform/notify.h"
#include "platform/stop_signal.h"
#include "platform/worker_thread.h"

constexpr int kMaxServers = 10;
constexpr int kRootBytes = 260;

struct DownloadItem {
    int32_t nSize;      // as listed; never 0; scales the progress of a length-less download
    char szName[32];    // at most 31 bytes
    char szDigest[33];  // expected MD5 as hex text; empty: not verified
};

// A failed attempt: its URL, the HTTP status of the answer (0 when none came),
// the client's error code when it could not connect (0 otherwise), and the
// failure's text. Every text is code page 936.
struct AttemptFailure {
    std::string url;
    uint32_t httpStatus = 0;
    int clientError = 0;
    std::string text;
};

// How a run behaves beyond what update.ini says. The program keeps the
// defaults; tests shorten the pacing, fix the start server or trust a test CA.
struct RunOptions {
    uint32_t pauseMs = 1000;          // pause after each shown text
    int startServer = -1;             // -1: a random root
    std::string extraCaFile;          // certificate authorities trusted besides the system's
    std::string userAgent;            // empty: the program's base name
    uint32_t stallTimeoutMs = 60000;  // a transfer that receives nothing this long fails
    // The response's head must arrive within this long of the request.
    uint32_t headerTimeoutMs = 60000;
    // A body receiving fewer than lowSpeedBytes in any lowSpeedWindowMs fails.
    uint32_t lowSpeedBytes = 1024;
    uint32_t lowSpeedWindowMs = 60000;
    // The digest views a downloaded file this much at a time, so that the
    // address space holds the transfer buffer and one view, never a second
    // copy of a large file. Not 0.
    uint32_t digestViewBytes = 64u << 20;
    // A body without a length, of a file listed without an MD5, fails once it
    // passes this many bytes, so that a body without end cannot fill the disk.
    // With an MD5 the listed size is the bound.
    uint64_t largestStreamBytes = kMaxReleaseFileBytes;
    // Called before each step of an installation that changes a directory,
    // numbered from 0; false makes that step fail as a failed write would.
    // Tests fail the installation there, or end the process.
    std::function<bool(uint32_t step)> installStep;
    // Called on the worker after each failed attempt, not after a stopped
    // one; it must return soon. The program logs the failures through it.
    std::function<void(const AttemptFailure& failure)> attemptFailed;
    // Called on the worker after each shown text is posted, before the pause
    // in which the window reads it. Tests whose window takes the posts on a
    // thread of its own wait there until it has read the text: a short pause
    // alone may pass first on a loaded machine.
    std::function<void(const StopSignal& stop)> statusPosted;
};

class CDownloader {
  public:
    CDownloader() = default;
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;
    // Stops a running worker (an installation that has begun is completed first),
    // waits for its end, and only then frees the items.
    ~CDownloader();

    bool ReadServerList(const char* serverList);
    bool ReadFileList(const char* fileList);
    bool Start(const char* serverList, const char* fileList, const char* targetDir,
               NotifyTarget notifyWnd);
    // Asks a running worker to stop and waits at most `timeoutMs` for its end;
    // an installation that has begun is completed first. True once no worker
    // runs. The handle stays held: teardown still waits for the end.
    bool StopAndWait(uint32_t timeoutMs);

    NotifyTarget m_hNotifyWnd = nullptr;
    uint32_t m_nServerCount = 0;
    char m_szServerRoots[kMaxServers][kRootBytes] = {};
    char m_szTargetDir[kRootBytes] = {};
    uint32_t m_nItemCount = 0;
    std::unique_ptr<DownloadItem[]> m_pItems;
    std::unique_ptr<WorkerThread> m_hThread;
    RunOptions m_options;

  private:
    void StopWorker();
};

// The worker's procedure; `job` is the CDownloader. Returns 1 when every file
// was fetched and installed, 0 when the run gave up, was stopped, or job is null.
uint32_t DownloadThreadProc(void* job);
