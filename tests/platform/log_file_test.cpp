// The log's file: a regular file or a character device takes it; anything
// else is left out, and opening never waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "platform/command_line.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path would turn m_dir into "/", and the tests would write to the root
        // directory.
        ASSERT_FALSE(m_scratch.Path().empty());
        m_dir = m_scratch.Path() + "/";
    }

    ScratchDir m_scratch{"log-file-test-"};
    std::string m_dir;
};

bool Appends(std::FILE* file) {
    if (!file) return false;
    const bool written = std::fputs("line\n", file) >= 0;
    // Buffered text may reach the file only at fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even when fputs failed.
    return std::fclose(file) == 0 && written;
}

TEST_F(LogFileTest, ARegularFileIsAppendedToAndACharacterDeviceTaken) {
    WriteFile(m_dir + "old.log", "first\n");
    EXPECT_TRUE(Appends(OpenFileForAppending(m_dir + "old.log")));
    EXPECT_EQ(ReadFile(m_dir + "old.log"), "first\nline\n");
    EXPECT_TRUE(Appends(OpenFileForAppending(m_dir + "new.log")));
    EXPECT_EQ(ReadFile(m_dir + "new.log"), "line\n");
    EXPECT_TRUE(Appends(OpenFileForAppending("/dev/null")));
}

TEST_F(LogFileTest, ADirectoryOrAFifoIsLeftOutWithoutWaiting) {
    const std::string fifo = m_dir + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((m_dir + "dir").c_str(), 0700), 0);
    // Without a reader, a plain open for writing would block; with one it would succeed at once,
    // so only a check of the file's type can refuse it.
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a FIFO with a reader" : "a FIFO without one");
        const int reader = withReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // The open runs on its own thread so that the wait for it can time out.
        auto opened =
            std::async(std::launch::async, [&fifo] { return OpenFileForAppending(fifo); });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader lets an open that waits return, so that the test ends.
            close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
            ADD_FAILURE() << "opening the log waited for a reader";
        }
        std::FILE* file = opened.get();
        EXPECT_FALSE(file);
        if (file) std::fclose(file);
        if (reader >= 0) {
            char byte;
            // With no data, read returns 0 if no writer is left or -1 if one still is; 1 would
            // mean that a byte was written.
            EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
            close(reader);
        }
    }
    EXPECT_FALSE(OpenFileForAppending(m_dir + "dir"));
}

}  // namespace
