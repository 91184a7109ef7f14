// The files of a release folder as the file system gives them.
//
// A link to a regular file is followed: the file is listed under the link's
// name with the content it leads to, and the link is named on standard error.
// A link to a folder, a link to nothing, and anything that is neither a file
// nor a folder (a FIFO, a device, a socket) are refused, never skipped. The
// patch folder at the top (upgrade-patches) is skipped: it is no part of the list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Refusal {
    std::string file;  // as shown to the publisher
    std::string rule;
};

struct ReleaseFile {
    std::vector<std::string> parts;  // the path below the folder, UTF-8, one part per folder
    std::filesystem::path path;
    uint64_t size = 0;
    std::string linkTarget;  // UTF-8; empty unless the file was reached through a link
};

// The parts joined with '\', as the list joins them.
std::string ShownName(const ReleaseFile& file);

// Every regular file below `dir`, sorted by name, or the `named` ones (paths
// relative to `dir`) in the order given; what is below `dir` but cannot be
// listed goes to *refused. False with *error for a folder that cannot be read
// or a named file that is no regular file inside `dir`.
bool CollectReleaseFiles(const std::string& dir, const std::vector<std::string>& named,
                         std::vector<ReleaseFile>* files, std::vector<Refusal>* refused,
                         Refusal* error);

enum class DigestResult { kDone, kUnreadable, kChanged };

// The MD5 of a file as upper-case hex, read in pieces. kChanged when the bytes
// read are not the size taken when it was collected: the size and the MD5
// would belong to different versions of the file. *error says why.
DigestResult DigestFile(const ReleaseFile& file, std::string* hex, Refusal* error);
