// The files of a release folder as the file system gives them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ReleaseFile {
    std::vector<std::string> parts;  // the path below the folder, UTF-8, one part per folder
    std::filesystem::path path;
    uint64_t size = 0;
};

// The parts joined with '\', as the list joins them.
std::string ShownName(const ReleaseFile& file);

// Every regular file below `dir`, sorted by name, or the `named` ones (paths
// relative to `dir`) in the order given. False with *error (naming the file)
// for a folder or file that cannot be read.
bool CollectReleaseFiles(const std::string& dir, const std::vector<std::string>& named,
                         std::vector<ReleaseFile>* files, std::string* error);

// The MD5 of a file as upper-case hex, read in pieces.
bool DigestFile(const std::filesystem::path& path, std::string* hex, std::string* error);
