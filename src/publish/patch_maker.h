// One patch from an old copy of a file to the new one: made by the xdelta3
// program (Debian's package xdelta3, run, never linked: it is GPL), wrapped
// in gzip, then applied with the upgrader's own decoder and compared with the
// new file before it is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The share of the file a patch must stay under, in percent: a larger one
// saves too little to be worth a second request.
constexpr int kMaxPatchPercent = 80;

struct PatchMade {
    enum class Result { kKept, kTooLarge, kNoXdelta3, kFailed };
    Result result = Result::kFailed;
    uint64_t bytes = 0;  // the patch's size, kept or not
    std::string error;   // with kFailed and kNoXdelta3: what went wrong
};

// Writes the patch turning `oldFile` into `newFile` (`newSize` bytes) to
// `patchPath`, whose folder exists; a patch not kept leaves nothing there.
PatchMade MakePatch(const std::filesystem::path& oldFile, const std::filesystem::path& newFile,
                    uint64_t newSize, const std::filesystem::path& patchPath);
