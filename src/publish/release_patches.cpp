/*
 * Finds the patches that lie in a release folder for the items of a parsed list. Each distinct new
 * MD5 leads to one subfolder, whose file names are the old MD5s; the patches found there are
 * sorted and appended to the result together with their size and first bytes. Because items are
 * taken in list order, the result is ordered by item first and old MD5 second.
 */
#include "publish/release_patches.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "download/digest_check.h"
#include "download/lists.h"

namespace fs = std::filesystem;

namespace {

std::string LowerHex(std::string hex) {
    // Changes A to F only; other characters pass as they are, so comparing the result with the
    // input tells whether a digest was in lower case already.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
    return hex;
}

// The names the upgrader asks for; anything else in the folder (a part
// file left by a broken run) is no patch.
bool IsPatchName(const std::string& name) {
    return IsDigestText(name.c_str()) && LowerHex(name) == name;
}

bool ReadHead(const fs::path& path, uint64_t size, std::string* head) {
    std::ifstream in(path, std::ios::binary);
    // A patch of 100 bytes gives a head of 100, one of 10000 gives 4096. A file that has become
    // shorter than the size taken before fails the read.
    head->resize(static_cast<size_t>(std::min<uint64_t>(size, kPatchHeadBytes)));
    in.read(head->data(), std::streamsize(head->size()));
    return in && size_t(in.gcount()) == head->size();
}

// The patches of one item, found below `folder` (its new MD5's folder).
bool CollectItemPatches(const fs::path& folder, uint32_t item, const std::string& newMd5,
                        std::vector<ReleasePatch>* patches, Refusal* error) {
    std::error_code code;
    std::vector<ReleasePatch> found;
    for (fs::directory_iterator it(folder, code); !code && it != fs::directory_iterator();
         it.increment(code)) {
        const std::string oldMd5 = it->path().filename().u8string();
        if (!IsPatchName(oldMd5) || !it->is_regular_file(code)) continue;
        ReleasePatch patch{item, oldMd5,
                           std::string(kPatchFolderName) + "/" + newMd5 + "/" + oldMd5,
                           it->file_size(code), std::string()};
        if (code || !ReadHead(it->path(), patch.size, &patch.head)) {
            *error = {it->path().u8string(), "cannot be read"};
            return false;
        }
        found.push_back(std::move(patch));
    }
    // A missing folder only means that this item has no patches, which is the normal case when no
    // older copy is catered for.
    if (code && code != std::errc::no_such_file_or_directory) {
        *error = {folder.u8string(), "cannot be read: " + code.message()};
        return false;
    }
    std::sort(found.begin(), found.end(),
              [](const ReleasePatch& a, const ReleasePatch& b) { return a.oldMd5 < b.oldMd5; });
    patches->insert(patches->end(), found.begin(), found.end());
    return true;
}

}  // namespace

std::string PatchFolderOf(const std::string& dir) {
    return (fs::u8path(dir) / kPatchFolderName).u8string();
}

bool CollectReleasePatches(const std::string& dir, const CDownloader& job,
                           std::vector<ReleasePatch>* patches, Refusal* error) {
    std::error_code code;
    if (!fs::is_directory(fs::u8path(dir), code)) {
        *error = {dir, "not a folder"};
        return false;
    }
    // Two items with one MD5 share their patches: one request each.
    std::set<std::string> asked;
    for (uint32_t i = 0; i < job.m_nItemCount; ++i) {
        const DownloadItem& item = job.m_pItems[i];
        const std::string newMd5 = LowerHex(item.szDigest);
        // The insert comes last, so an item passed over for its size or digest does not claim the
        // MD5. Of two items that qualify with one MD5, the first gets the patches.
        if (item.nSize <= 0 || !IsDigestText(item.szDigest) || !asked.insert(newMd5).second) {
            continue;
        }
        const fs::path folder = fs::u8path(PatchFolderOf(dir)) / newMd5;
        if (!CollectItemPatches(folder, i, newMd5, patches, error)) return false;
    }
    return true;
}
