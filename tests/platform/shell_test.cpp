/*
 * Starts real scripts through ShellOpen in a scratch directory and checks what they leave there,
 * along with the path and base name of the running program. A script reports by writing a line to
 * a file named started, which the test polls for, since the script may still be running when
 * ShellOpen returns.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

// Waits (bounded) until `path` holds a complete line.
std::string WaitForLine(const std::string& path) {
    // 1000 tries 10 ms apart give up after about 10 seconds, with an empty string that matches no
    // expected line.
    for (int i = 0; i < 1000; ++i) {
        std::string text = ReadFile(path);
        // The shell creates the file before the command writes to it, so an empty or unfinished
        // one is not yet the answer.
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = m_scratch.Path();
        ASSERT_FALSE(m_dir.empty());
        ASSERT_EQ(mkdir((m_dir + "/app").c_str(), 0700), 0);
    }

    ScratchDir m_scratch{"shell-test-"};
    std::string m_dir;
};

TEST_F(ShellTest, ModulePathAndBaseNameNameThisProgram) {
    char path[260];
    ASSERT_TRUE(GetModulePath(path, sizeof path));
    char expected[PATH_MAX];
    // readlink() adds no terminating null, so the expected string is built from the length n.
    ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(path), std::string(expected, static_cast<size_t>(n)));
    EXPECT_EQ(GetModuleBaseName(), "shell_test");
    char tooSmall[4];
    // A buffer too small for the path must give a failure, not a shortened path.
    EXPECT_FALSE(GetModulePath(tooSmall, sizeof tooSmall));
}

TEST_F(ShellTest, ProgramStartsInItsOwnDirectory) {
    WriteScript(m_dir + "/app/run.sh", "pwd > started\n");
    // The path as update.ini's directory would give it, with backslashes.
    std::string path = m_dir + "/app\\run.sh";
    ASSERT_TRUE(ShellOpen(nullptr, path.c_str()));
    EXPECT_EQ(WaitForLine(m_dir + "/app/started"), m_dir + "/app\n");
}

TEST_F(ShellTest, NameWithShellMetacharactersReachesNoShell) {
    const std::string name = "a;touch injected; $(touch injected2) `touch injected3`.sh";
    WriteScript(m_dir + "/app/" + name, "echo ran > started\n");
    ASSERT_TRUE(ShellOpen(nullptr, (m_dir + "/app/" + name).c_str()));
    EXPECT_EQ(WaitForLine(m_dir + "/app/started"), "ran\n");
    // A shell reading the name would run touch in its working directory, so both the script's
    // folder and the one above it are searched.
    for (const char* dir : {"/app/", "/"}) {
        for (const char* marker : {"injected", "injected2", "injected3"}) {
            EXPECT_NE(access((m_dir + dir + marker).c_str(), F_OK), 0) << dir << marker;
        }
    }
}

TEST_F(ShellTest, MissingFileOrUnrunnableProgramIsAFailure) {
    EXPECT_FALSE(ShellOpen(nullptr, (m_dir + "/app/missing.exe").c_str()));
    // Executable, but no format the system can run.
    std::ofstream(m_dir + "/app/broken") << "\x7F"
                                            "ELF garbage";
    chmod((m_dir + "/app/broken").c_str(), 0755);
    EXPECT_FALSE(ShellOpen(nullptr, (m_dir + "/app/broken").c_str()));
}

}  // namespace
