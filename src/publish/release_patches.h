// The patches a release folder holds for the files of a list: those an
// upgrader with an older copy installed would ask a mirror for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "publish/release_folder.h"

// How many of a patch's first bytes are kept, for a mirror's copy to be
// compared with: enough to tell another file, few enough to keep for every
// patch of a release.
constexpr uint32_t kPatchHeadBytes = 4096;

struct ReleasePatch {
    uint32_t item;        // index into the job's items
    std::string oldMd5;   // the older copy it turns into the item, lower case
    std::string urlPath;  // below a root: upgrade-patches/NEW/OLD
    uint64_t size;
    std::string head;  // its first kPatchHeadBytes bytes, or all of it
};

// The patch folder of the release in `dir`, as shown to the publisher.
std::string PatchFolderOf(const std::string& dir);

// Every patch in the patch folder of `dir` for an item of `job` that the
// upgrader patches (a size and an MD5), ordered by item and old MD5; none
// when there is no patch folder. False with *error when `dir` is no folder or
// a patch cannot be read.
bool CollectReleasePatches(const std::string& dir, const CDownloader& job,
                           std::vector<ReleasePatch>* patches, Refusal* error);
