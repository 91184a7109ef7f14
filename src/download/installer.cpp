#include "download/installer.h"

#include <cstring>

#include "download/item_path.h"

namespace {

// Items of the same name share one downloaded file, the last one fetched; the
// first of them installs it, and it is gone when the others come.
bool InstalledEarlier(const CDownloader& job, uint32_t index) {
    for (uint32_t earlier = 0; earlier < index; ++earlier) {
        if (std::strcmp(job.m_pItems[earlier].szName, job.m_pItems[index].szName) == 0) return true;
    }
    return false;
}

bool InstallItem(const char* runDir, const char* targetDir, const char* name,
                 char (&installedPath)[kMaxPathBytes]) {
    char tempPath[kMaxPathBytes];
    const bool tempFits = ComposeItemPath(tempPath, runDir, name);
    const bool installedFits = ComposeItemPath(installedPath, targetDir, name);
    const bool copied = tempFits && installedFits && CopyFileReplacing(tempPath, installedPath);
    if (tempFits) DeleteFileAt(tempPath);
    return copied;
}

}  // namespace

bool InstallItems(const CDownloader& job, const char* runDir, char (&failedPath)[kMaxPathBytes]) {
    bool allCopied = true;
    for (uint32_t index = 0; index < job.m_nItemCount; ++index) {
        if (InstalledEarlier(job, index)) continue;
        char installedPath[kMaxPathBytes];
        if (InstallItem(runDir, job.m_szTargetDir, job.m_pItems[index].szName, installedPath)) {
            continue;
        }
        if (allCopied) std::memcpy(failedPath, installedPath, sizeof failedPath);
        allCopied = false;
    }
    return allCopied;
}
