/*
 * Checks directory locks, the probe for whether a file can be created, and the opening of regular
 * files, against a real scratch directory. A lock belongs to the DirectoryLock object handed back:
 * it ends when that object or its process does. Failures are provoked with missing paths,
 * permissions and special files, and a failed probe is expected to leave its errno in
 * LastSystemError().
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/program_directory.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

class ProgramDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_scratch.Path().empty());
        // The tests append names directly, so m_dir keeps its trailing slash.
        m_dir = m_scratch.Path() + "/";
    }

    ScratchDir m_scratch{"program-directory-test-"};
    std::string m_dir;
};

TEST_F(ProgramDirectoryTest, LockIsExclusiveAndGoesWithItsHolder) {
    std::unique_ptr<DirectoryLock> first;
    ASSERT_EQ(LockDirectory(m_dir.c_str(), &first), LockResult::kLocked);
    ASSERT_TRUE(first);
    std::unique_ptr<DirectoryLock> second;
    // Another path to the same directory meets the same lock.
    EXPECT_EQ(LockDirectory((m_dir + ".").c_str(), &second), LockResult::kHeldElsewhere);
    EXPECT_FALSE(second);
    first.reset();
    EXPECT_EQ(LockDirectory(m_dir.c_str(), &second), LockResult::kLocked);
    // Nothing is left in the directory.
    EXPECT_TRUE(EntriesIn(m_dir).empty());
}

TEST_F(ProgramDirectoryTest, LockOfAKilledProcessIsReleased) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<DirectoryLock> lock;
        const char held = LockDirectory(m_dir.c_str(), &lock) == LockResult::kLocked ? 'y' : 'n';
        // _exit ends the child without running the destructors of what it copied from the parent,
        // the scratch directory's among them.
        if (write(ready[1], &held, 1) != 1) _exit(1);
        // pause() returns after a handled signal, so the loop keeps the child and its lock alive
        // until it is killed.
        for (;;) pause();
    }
    // With the parent's write end closed, read() returns 0 if the child dies before reporting;
    // left open, it would block forever.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y');
    std::unique_ptr<DirectoryLock> lock;
    EXPECT_EQ(LockDirectory(m_dir.c_str(), &lock), LockResult::kHeldElsewhere);
    kill(child, SIGKILL);
    // kill() only sends the signal; the child is sure to have ended, and its lock with it, once
    // waitpid() returns.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(LockDirectory(m_dir.c_str(), &lock), LockResult::kLocked);
}

TEST_F(ProgramDirectoryTest, MissingDirectoryHasNoLock) {
    std::unique_ptr<DirectoryLock> lock;
    EXPECT_EQ(LockDirectory((m_dir + "missing/").c_str(), &lock), LockResult::kUnavailable);
}

TEST_F(ProgramDirectoryTest, ProbeLeavesNothingAndFailsWhereNoFileCanBeMade) {
    EXPECT_TRUE(CanCreateFileIn(m_dir.c_str()));
    EXPECT_TRUE(EntriesIn(m_dir).empty());
    EXPECT_FALSE(CanCreateFileIn((m_dir + "missing/").c_str()));
    EXPECT_EQ(LastSystemError(), ENOENT);
    if (geteuid() != 0) {  // the superuser writes anywhere
        ASSERT_EQ(chmod(m_dir.c_str(), 0555), 0);
        EXPECT_FALSE(CanCreateFileIn(m_dir.c_str()));
        EXPECT_EQ(LastSystemError(), EACCES);
        chmod(m_dir.c_str(), 0700);
    }
}

TEST_F(ProgramDirectoryTest, OnlyARegularFileOpensForReading) {
    WriteFile(m_dir + "file", "[UPDATE]");
    ASSERT_EQ(symlink((m_dir + "file").c_str(), (m_dir + "link").c_str()), 0);
    for (const char* name : {"file", "link"}) {
        SCOPED_TRACE(name);
        std::FILE* file = OpenRegularFileForReading((m_dir + name).c_str());
        ASSERT_TRUE(file);
        // Zeroed and larger than the 8 bytes of the file, so the text ends in a null for the
        // comparison below.
        char text[16] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, file), 8u);
        EXPECT_STREQ(text, "[UPDATE]");
        std::fclose(file);
    }
    // Nobody ever writes into this FIFO: an open that waited would never return.
    ASSERT_EQ(mkfifo((m_dir + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((m_dir + "dir").c_str(), 0700), 0);
    for (const char* name : {"fifo", "dir", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(OpenRegularFileForReading((m_dir + name).c_str()));
    }
}

}  // namespace
