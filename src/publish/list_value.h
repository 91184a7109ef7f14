// The 'list' value of a release: every file's name, size and MD5, checked
// against what the upgrader refuses or could not install.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "publish/release_folder.h"

struct ListedFile {
    std::string shown;  // the name as the publisher knows it (UTF-8)
    std::string name;   // the name as listed (code page 936, '\' between folders)
    uint64_t size = 0;
    std::string digest;
};

// Names and sizes of `files` checked; the ones accepted go to `listed`
// (without digests). Every refused file gets one Refusal per rule it breaks.
std::vector<Refusal> CheckReleaseFiles(const std::vector<ReleaseFile>& files,
                                       std::vector<ListedFile>* listed);

// 'name,size,MD5' joined with '|'.
std::string ComposeListValue(const std::vector<ListedFile>& listed);

// Empty when the upgrader reads `value` whole and back as exactly `listed`;
// otherwise why not, with what to do about it.
std::string ListValueFault(const std::string& value, const std::vector<ListedFile>& listed);
