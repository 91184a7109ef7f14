/*
 * Keeps partly downloaded files in one folder under names made from digest and size, so that a
 * later attempt finds its bytes by content and not by the item's name. Open has to run first: it
 * prunes the folder to the current list and sets m_dir, without which the other methods do
 * nothing. OpenEntry then hands out files to continue, while Tidy clears away empty remains and
 * Empty the whole folder.
 */
#include "download/resume_store.h"

#include <algorithm>
#include <set>
#include <vector>

#include "download/digest_check.h"
#include "platform/install_files.h"

namespace {

constexpr char kStoreName[] = ".upgrade-resume";

// Items equal in digest and size share one entry, whatever the letter case of their digests.
std::string EntryName(const DownloadItem& item) {
    return LowerCaseDigest(item.szDigest) + "-" + std::to_string(item.nSize);
}

// Deletes what stands at `path`: a file, a folder with all it holds, or a
// link itself (a junction included) rather than where it leads.
void DeleteEntry(const std::string& path) { RemoveTree(path.c_str()); }

bool MakeStoreDirectory(const std::string& dir) {
    const PathKind kind = KindOfPath(dir.c_str());
    if (kind == PathKind::kDirectory) return true;
    if (kind != PathKind::kMissing) DeleteEntry(dir);
    return MakeDirectory(dir.c_str());
}

}  // namespace

bool IsResumable(const DownloadItem& item) { return item.nSize > 0 && IsDigestText(item.szDigest); }

void ResumeStore::Open(const CDownloader& job) {
    // Cleared first, so that each early return below leaves the store unusable.
    m_dir.clear();
    std::set<std::string> entries;
    for (uint32_t index = 0; index < job.m_nItemCount; ++index) {
        if (IsResumable(job.m_pItems[index])) entries.insert(EntryName(job.m_pItems[index]));
    }
    const std::string dir = std::string(job.m_szTargetDir) + kStoreName;
    // A list with nothing to continue needs no store, and keeps none.
    if (entries.empty()) {
        if (KindOfPath(dir.c_str()) != PathKind::kMissing) DeleteEntry(dir);
        return;
    }
    std::vector<std::string> names;
    if (!MakeStoreDirectory(dir) || !ListDirectory(dir.c_str(), &names)) return;
    m_dir = dir + kNativeDirSeparator;
    for (const std::string& name : names) {
        if (entries.count(name) == 0) DeleteEntry(m_dir + name);
    }
}

std::unique_ptr<WritableFile> ResumeStore::OpenEntry(const DownloadItem& item,
                                                     char (&path)[kMaxPathBytes],
                                                     uint32_t* stored) const {
    if (m_dir.empty() || !m_taking || !IsResumable(item)) return nullptr;
    const std::string entry = m_dir + EntryName(item);
    // The copy below includes the terminating zero, so an entry path may have at most
    // kMaxPathBytes - 1 characters.
    if (entry.size() >= kMaxPathBytes) return nullptr;
    std::copy(entry.c_str(), entry.c_str() + entry.size() + 1, path);
    std::unique_ptr<WritableFile> file = OpenFileToContinue(path, stored);
    if (!file) {
        DeleteEntry(entry);
        file = OpenFileToContinue(path, stored);
        if (!file) return nullptr;
    }
    // For an item of 1000 bytes, 1000 stored bytes are kept but 1001 are emptied, as they cannot
    // be the start of the listed file.
    if (*stored > static_cast<uint32_t>(item.nSize)) {
        if (!file->Truncate()) return nullptr;
        *stored = 0;
    }
    return file;
}

void ResumeStore::Tidy() const {
    std::vector<std::string> names;
    if (m_dir.empty() || !ListDirectory(m_dir.c_str(), &names)) return;
    for (const std::string& name : names) {
        // Only an empty regular file reads whole within 0 bytes.
        std::string content;
        const std::string path = m_dir + name;
        if (ReadSmallFile(path.c_str(), 0, &content)) DeleteFileAt(path.c_str());
    }
    // The trailing separator is cut off for the call; m_dir itself stays set, unlike in Empty.
    RemoveEmptyDirectory(m_dir.substr(0, m_dir.size() - 1).c_str());
}

void ResumeStore::Empty() {
    if (m_dir.empty()) return;
    RemoveTree(m_dir.substr(0, m_dir.size() - 1).c_str());
    m_dir.clear();
}
