#include "app/program_path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

namespace {

struct PathCase {
    std::string path;
    size_t length;
};

TEST(DirectoryPartLength, EndsJustAfterTheLastSeparator) {
    const std::string native(1, kNativeDirSeparator);
    const PathCase cases[] = {
        {native + "opt" + native + "app" + native + "upgrade", 9},
        {"C:\\Program Files\\App\\upgrade.exe", 21},
        {"C:\\App\\", 7},
        {"upgrade", 0},
        {"", 0},
        // 0xB1 0x5C is one character: its second byte is no separator.
        {native + "d" + native + "\xb1\x5cx", 3},
        {native + "d\xb1\x5c" + native + "upgrade", 5},
        // A lead byte without a valid second byte stands alone.
        {native + "d\xb1" + native + "x", 4},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(DirectoryPartLength(c.path.c_str()), c.length) << c.path;
    }
}

}  // namespace
