/*
 * Runs the publisher's commands inside the test's process with both output streams caught in
 * strings, and builds release folders on disk for those commands to read.
 */
#include "publish/publish_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "publish/commands.h"

PublishOutcome RunPublishTool(const std::vector<std::string>& args, const RunOptions& options) {
    std::ostringstream out, err;
    PublishIo io{out, err, false};
    const int code = RunPublish(args, io, options);
    return {code, out.str(), err.str()};
}

std::string MakeReleaseFolder(const std::string& parent, const std::vector<FolderFile>& files) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::u8path(parent) / "release";
    // Clears what an earlier call with the same parent left, so no old file shows up in the next
    // listing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const FolderFile& file : files) {
        const fs::path path = dir / fs::u8path(file.path);
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        EXPECT_TRUE(out << file.content) << file.path;
    }
    return dir.u8string();
}
