#include "download/downloader.h"

CDownloader::~CDownloader() { StopWorker(); }

void CDownloader::StopWorker() {
    if (!m_hThread) return;
    // The worker finishes an installation it has begun before it looks at the request.
    m_hThread->Stop().RequestStop();
    m_hThread->Join();
    m_hThread.reset();
}

bool CDownloader::StopAndWait(uint32_t timeoutMs) {
    if (!m_hThread) return true;
    m_hThread->Stop().RequestStop();
    return m_hThread->WaitForEnd(timeoutMs);
}
