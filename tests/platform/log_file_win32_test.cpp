// The log's file on Windows: a file on a disk or a character device takes it;
// a named pipe in its place is left out.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

bool Appends(std::FILE* file) {
    if (!file) return false;
    const bool written = std::fputs("line\n", file) >= 0;
    return std::fclose(file) == 0 && written;
}

TEST(LogFileTest, AFileIsAppendedToAndACharacterDeviceTaken) {
    ScratchDir scratch("log-file-test-");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string path = scratch.Path() + "/old.log";
    WriteFile(path, "first\n");
    EXPECT_TRUE(Appends(OpenFileForAppending(path)));
    EXPECT_TRUE(Appends(OpenFileForAppending(path)));
    EXPECT_EQ(ReadFile(path), "first\nline\nline\n");
    EXPECT_TRUE(Appends(OpenFileForAppending("NUL")));
}

TEST(LogFileTest, ANamedPipeIsLeftOut) {
    const wchar_t name[] = L"\\\\.\\pipe\\upgrade-log-file-test";
    const HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::FILE* file = OpenFileForAppending("\\\\.\\pipe\\upgrade-log-file-test");
    EXPECT_FALSE(file);
    if (file) std::fclose(file);
    CloseHandle(pipe);
}

}  // namespace
