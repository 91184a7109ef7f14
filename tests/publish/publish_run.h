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
