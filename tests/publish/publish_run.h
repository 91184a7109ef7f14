// Running the publisher's tool in the test's process, as its command line would.
#pragma once

#include <string>
#include <vector>

#include "download/downloader.h"

struct PublishOutcome {
    int code;
    std::string out;
    std::string err;
};

PublishOutcome RunPublishTool(const std::vector<std::string>& args,
                              const RunOptions& options = RunOptions());

struct FolderFile {
    std::string path;  // UTF-8, '/' between folders
    std::string content;
};

// A new folder "release" in `parent`, replacing any, holding `files`; its path.
std::string MakeReleaseFolder(const std::string& parent, const std::vector<FolderFile>& files);
