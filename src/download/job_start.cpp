#include <cstring>
#include <vector>

#include "download/downloader.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace {

bool EndsInSeparator(const char* dir, size_t length) {
    const char last = dir[length - 1];
    return last == '\\' || last == kNativeDirSeparator;
}

// The installation directory, trimmed and ending in a separator. A directory
// that does not fit is rejected whole: a cut one would install elsewhere.
bool NormaliseTargetDir(const char* targetDir, char (&out)[kRootBytes]) {
    if (!targetDir) return false;
    std::vector<char> dir(targetDir, targetDir + std::strlen(targetDir) + 1);
    TrimSpace(dir.data());
    size_t length = std::strlen(dir.data());
    if (length == 0) return false;
    const bool needsSeparator = !EndsInSeparator(dir.data(), length);
    if (length + (needsSeparator ? 1 : 0) >= sizeof out) return false;
    std::memcpy(out, dir.data(), length);
    if (needsSeparator) out[length++] = kNativeDirSeparator;
    out[length] = '\0';
    return true;
}

}  // namespace

bool CDownloader::Start(const char* serverList, const char* fileList, const char* targetDir,
                        NotifyTarget notifyWnd) {
    StopWorker();
    if (!IsNotifyTargetAlive(notifyWnd)) return false;
    m_hNotifyWnd = notifyWnd;
    if (!ReadServerList(serverList)) return false;
    if (!NormaliseTargetDir(targetDir, m_szTargetDir)) return false;
    if (!ReadFileList(fileList)) return false;
    // The handle is stored before the worker runs: the worker takes its stop
    // request from it.
    m_hThread = WorkerThread::CreateSuspended(DownloadThreadProc, this);
    if (!m_hThread) return false;
    m_hThread->Resume();
    return true;
}
