// The one removal of a tree that the store, the installation's folder and the
// run directories share, against a folder swapped for a link while it runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/install_files.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

using namespace std::chrono_literals;

constexpr int kFiles = 20000;

bool PlantFiles(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) != 0) return false;
    for (int i = 0; i < kFiles; ++i) {
        const int fd = open((dir + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    return true;
}

bool ChangedSince(const std::string& path, const timespec& then) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 &&
           (info.st_mtim.tv_sec != then.tv_sec || info.st_mtim.tv_nsec != then.tv_nsec);
}

// Anyone who may write beside the folder may rename it away mid-removal and
// put a link to another folder in its place: nothing behind the link goes.
TEST(TreeRemovalTest, AFolderSwappedForALinkMidwayLeadsNowhereElse) {
    ScratchDir scratch("tree-removal-test-");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path() + "/folder";
    const std::string moved = scratch.Path() + "/moved";
    const std::string outside = scratch.Path() + "/outside";
    ASSERT_TRUE(PlantFiles(folder));
    ASSERT_TRUE(PlantFiles(outside));
    struct stat before {};
    ASSERT_EQ(stat(folder.c_str(), &before), 0);

    std::thread remover([&folder] { RemoveTree(folder.c_str()); });
    // The folder's time changes with its first child's removal.
    bool swapped = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         !swapped && std::chrono::steady_clock::now() < deadline;) {
        if (!ChangedSince(folder, before.st_mtim)) continue;
        swapped = rename(folder.c_str(), moved.c_str()) == 0 &&
                  symlink(outside.c_str(), folder.c_str()) == 0;
        if (!swapped) break;
    }
    remover.join();
    ASSERT_TRUE(swapped) << "the removal ended before the swap";
    EXPECT_EQ(EntriesIn(outside).size(), static_cast<size_t>(kFiles)) << "files outside went";
    EXPECT_TRUE(EntriesIn(moved).empty()) << "the folder's own files are all removed";
}

}  // namespace
