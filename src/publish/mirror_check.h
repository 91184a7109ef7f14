// Fetching every listed file from every mirror as the upgrader would, and
// saying for each whether it would be installed, and for each mirror whether
// it lets a broken download continue and how many of the release's patches
// it serves.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "publish/release_patches.h"

struct MirrorVerdict {
    uint32_t root;  // index into the job's roots
    uint32_t item;  // index into the job's items
    bool ok;
    std::string reason;  // "OK", or what went wrong, in the upgrader's terms
    // The body's bytes from RangeStart on, a few KiB, for the request for its rest.
    std::string rangeSample;
};

// How many of the release's patches a mirror serves.
struct PatchTally {
    size_t served = 0;
    std::string firstFault;  // the first one it does not serve, and why; empty when none
};

struct MirrorReport {
    std::vector<MirrorVerdict> files;  // every item on every root
    // One per root: RangeSupport's answer for its first item of 2 bytes or
    // more that is "OK" there, compared with that item's sample, or "not
    // checked: ..." when it has none.
    std::vector<std::string> ranges;
    std::vector<PatchTally> patches;  // one per root
};

// Checks every item of `job` on every root, a few at a time, with the HTTP
// client and the limits of the upgrader; the body is digested as it arrives
// and never stored. Then asks each root for part of a file, and for each of
// `patches`. `progress` is called, on any thread but never two at a time,
// after each request with the number done and the total.
MirrorReport CheckMirrors(const CDownloader& job, const std::vector<ReleasePatch>& patches,
                          const RunOptions& options,
                          const std::function<void(size_t done, size_t total)>& progress);
