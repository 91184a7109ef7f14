// Which two names the file systems of this platform take for one file, and,
// on Windows, that the publisher's table of cased letters folds every
// character of code page 936 as Windows itself does.
#include <gtest/gtest.h>

#include <string>

#include "download/lists.h"
#include "platform/file_system.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <vector>
#endif

namespace {

struct NamesCase {
    const char* a;
    const char* b;
    bool posix;    // one file on Linux
    bool windows;  // one file on Windows
};

const NamesCase kNamesCases[] = {
    {"a.dll", "a.dll", true, true},
    {"sub\\x.dll", "sub/x.dll", true, true},
    {"A.dll", "a.dll", false, true},
    {"SUB\\X.DLL", "sub/x.dll", false, true},
    {"a.dll", "a.dll ", false, false},
    // Fullwidth, Greek and Cyrillic letters; a fullwidth letter is not its ASCII one.
    {"\xA3\xC1.txt", "\xA3\xE1.txt", false, true},
    {"\xA6\xA3", "\xA6\xC3", false, true},
    {"\xA7\xA7", "\xA7\xD7", false, true},
    {"\xA3\xC1", "A", false, false},
    // 0x5C as the trail byte of a character is no separator.
    {"\x95\x5C", "\x95/", false, false},
    // Bytes that are no code page 936 name no file but themselves.
    {"a\x81", "a\x81", true, true},
    {"A\x81", "a\x81", false, false},
};

TEST(NamesOneFileTest, AsTheFileSystemComparesNames) {
#ifdef _WIN32
    constexpr bool kWindows = true;
#else
    constexpr bool kWindows = false;
#endif
    for (const NamesCase& c : kNamesCases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(NamesOneFile(c.a, c.b), kWindows ? c.windows : c.posix);
        EXPECT_EQ(NamesOneFile(c.b, c.a), kWindows ? c.windows : c.posix);
    }
}

#ifdef _WIN32
struct Character {
    std::string cp936;
    std::wstring wide;
};

// Every double-byte character of code page 936.
std::vector<Character> DoubleByteCharacters() {
    std::vector<Character> characters;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[] = {char(lead), char(trail)};
            wchar_t wide[2];
            if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, 2, wide, 2) == 1) {
                characters.push_back({std::string(bytes, 2), std::wstring(wide, 1)});
            }
        }
    }
    return characters;
}

int CompareIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE);
}

TEST(NamesOneFileTest, ThePublishersTableFoldsEveryCharacterAsWindowsDoes) {
    std::vector<Character> characters = DoubleByteCharacters();
    ASSERT_GT(characters.size(), 20000u);
    // Sorted as Windows compares names, characters it takes for one stand together.
    std::sort(characters.begin(), characters.end(), [](const Character& a, const Character& b) {
        return CompareIgnoringCase(a.wide, b.wide) == CSTR_LESS_THAN;
    });
    std::vector<size_t> group(characters.size(), 0);
    std::vector<size_t> cased;
    for (size_t i = 1; i < characters.size(); ++i) {
        const bool same =
            CompareIgnoringCase(characters[i - 1].wide, characters[i].wide) == CSTR_EQUAL;
        group[i] = same ? group[i - 1] : i;
        if (same) {
            if (cased.empty() || cased.back() != i - 1) cased.push_back(i - 1);
            cased.push_back(i);
        }
    }
    EXPECT_GT(cased.size(), 180u);
    size_t mismatches = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        for (size_t j : cased) {
            const bool same = group[i] == group[j];
            const char* a = characters[i].cp936.c_str();
            const char* b = characters[j].cp936.c_str();
            if (SameItemName(a, b) != same || (same && !NamesOneFile(a, b))) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << characters[i].cp936 << " | " << characters[j].cp936;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}
#endif

}  // namespace
