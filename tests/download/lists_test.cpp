/*
 * Feeds list texts to CDownloader's two parsers and compares the return value and the stored
 * entries or roots, then checks the file name comparison by itself. Both parsers split at '|',
 * skip empty pieces and stop at the first bad one, leaving what was stored before it. Stored texts
 * have fixed sizes, so many rows sit exactly on a limit. Names follow Windows rules on every
 * platform, both when a list is read and when two names are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/downloader.h"
#include "download/lists.h"

namespace {

struct Item {
    std::string name;
    int32_t size;
    std::string digest;
};

struct FileListCase {
    std::string list;
    bool expected;
    // On failure these are the entries ahead of the bad one: "a.exe,1,|b" returns false with a.exe
    // stored.
    std::vector<Item> items;  // the stored entries, also on failure
};

// Nine characters more than a stored name keeps.
const std::string kName40 = "0123456789012345678901234567890123456789";
const std::string kDigest = "0123456789ABCDEF0123456789abcdef";

// An entry is name, size and digest; both commas are required, the digest may be empty, and
// further fields are ignored. The size must be non-zero once wrapped to 32 bits: 4294967296
// becomes 0 and fails, 4294967297 becomes 1, and negative sizes pass. The entry is cut to 127
// bytes before its fields are split. 125 n's and ",1,d" are 129 bytes, so the second comma is lost
// and the entry fails; 124 n's keep the comma but lose the digest; 100 n's and ",1," take 103
// bytes and leave 24 digits of the digest.
const FileListCase kFileListCases[] = {
    {"a.exe,1024,", true, {{"a.exe", 1024, ""}}},
    {"a.exe,1024," + kDigest, true, {{"a.exe", 1024, kDigest}}},
    {"a.exe,1024,X,extra,fields", true, {{"a.exe", 1024, "X"}}},
    {"a.exe,1024", false, {}},
    {"a.exe,0,", false, {}},
    {"a.exe,-,", false, {}},
    {"a.exe,-0,", false, {}},
    {"a.exe,-5,", true, {{"a.exe", -5, ""}}},
    {"a.exe, 1024,", false, {}},
    {"a.exe,1024 ,", false, {}},
    {"a.exe,+1,", false, {}},
    {"a.exe,,", false, {}},
    {",1,", false, {}},
    {" a.exe,1, d ", true, {{" a.exe", 1, " d "}}},
    {"|a.exe,1,|", true, {{"a.exe", 1, ""}}},
    {"a.exe,1,|b", false, {{"a.exe", 1, ""}}},
    {"a,1,||b,2,x", true, {{"a", 1, ""}, {"b", 2, "x"}}},
    {"|", false, {}},
    {"", false, {}},
    // atoi's wrap-around in 32 bits.
    {"a.exe,4294967296,", false, {}},
    {"a.exe,4294967297,", true, {{"a.exe", 1, ""}}},
    {"a.exe,2147483647,", true, {{"a.exe", 2147483647, ""}}},
    {"a.exe,2147483648,", true, {{"a.exe", INT32_MIN, ""}}},
    {"a.exe,-2147483648,", true, {{"a.exe", INT32_MIN, ""}}},
    {"a.exe,-4294967295,", true, {{"a.exe", 1, ""}}},
    {"a.exe,0000000000000000007,", true, {{"a.exe", 7, ""}}},
    // A size text is cut to 19 bytes before it is read: the 'x' is never seen.
    {"a.exe,0000000000000000001x,", true, {{"a.exe", 1, ""}}},
    {"a.exe,00000000000000000x1,", false, {}},
    // Cuts: name to 31 bytes, digest to 32, entry to 127.
    {kName40 + ",1,", true, {{kName40.substr(0, 31), 1, ""}}},
    {"a,1," + kDigest + "FF", true, {{"a", 1, kDigest}}},
    {std::string(125, 'n') + ",1,d", false, {}},
    {std::string(124, 'n') + ",1,d", true, {{std::string(31, 'n'), 1, ""}}},
    {std::string(123, 'n') + ",1,d", true, {{std::string(31, 'n'), 1, "d"}}},
    {"a,1," + std::string(130, 'D'), true, {{"a", 1, std::string(32, 'D')}}},
    {std::string(100, 'n') + ",1," + kDigest,
     true,
     {{std::string(31, 'n'), 1, kDigest.substr(0, 24)}}},
    // Names that would leave the temporary or the installation directory.
    {"sub\\x.dll,1,", true, {{"sub\\x.dll", 1, ""}}},
    {"sub/x.dll,1,", true, {{"sub/x.dll", 1, ""}}},
    {"..a,1,", true, {{"..a", 1, ""}}},
    {"a..b\\c..d,1,", true, {{"a..b\\c..d", 1, ""}}},
    {"..,1,", false, {}},
    {"..\\x.dll,1,", false, {}},
    {"../x.dll,1,", false, {}},
    {"sub\\..\\..\\x,1,", false, {}},
    {"sub/..,1,", false, {}},
    {"\\x.dll,1,", false, {}},
    {"/etc/x,1,", false, {}},
    {"C:x.dll,1,", false, {}},
    {"x.dll:stream,1,", false, {}},
    {"ok,1,|../bad,1,", false, {{"ok", 1, ""}}},
    // Names Windows takes for devices, or for another file once it drops a
    // trailing dot or space: refused on every platform, as one list serves all.
    {"CON,1,", false, {}},
    {"con.txt,1,", false, {}},
    {"Aux.tar.gz,1,", false, {}},
    {"nul ,1,", false, {}},
    {"prn .log,1,", false, {}},
    {"sub\\COM1\\x.dll,1,", false, {}},
    {"lpt9.dll,1,", false, {}},
    {"sub/Com9,1,", false, {}},
    {"a.,1,", false, {}},
    {"a ,1,", false, {}},
    {"sub.\\x,1,", false, {}},
    {"sub /x,1,", false, {}},
    {".,1,", false, {}},
    {"ok,1,|lpt1,1,", false, {{"ok", 1, ""}}},
    {"CONSOLE.exe,1,", true, {{"CONSOLE.exe", 1, ""}}},
    {"xcon.txt,1,", true, {{"xcon.txt", 1, ""}}},
    {"COM0.dll,1,", true, {{"COM0.dll", 1, ""}}},
    {"COM10.dll,1,", true, {{"COM10.dll", 1, ""}}},
    {"LPT.dll,1,", true, {{"LPT.dll", 1, ""}}},
    {"nul_x,1,", true, {{"nul_x", 1, ""}}},
    {".hidden,1,", true, {{".hidden", 1, ""}}},
    {" a.exe ,1,", false, {}},
    // Names the upgrader keeps for its own files, in any case of letters.
    {"update.ini,1,", false, {}},
    {"UPDATE.INI,1,", false, {}},
    {"upgrade.lock,1,", false, {}},
    {".upgrade-install,1,", false, {}},
    {".upgrade-install\\journal,1,", false, {}},
    {".Upgrade-Install/new/a.bin,1,", false, {}},
    {".upgrade-old-0a1b2c3d,1,", false, {}},
    {".upgrade-aside-0a1b2c3d\\old\\a.bin,1,", false, {}},
    {".upgrade-1804289383,1,", false, {}},
    {"~upgrade-0a1b2c3d,1,", false, {}},
    {".upgrade-probe-Xy12Zw,1,", false, {}},
    {"upgrade-probe-4242.tmp,1,", false, {}},
    {"upgrade-Ab3dE9,1,", false, {}},
    {"upgrade-0a1b2c3d.lock,1,", false, {}},
    {"UPGRADE-0A1B2C3D\\x,1,", false, {}},
    {"upgrade-patches,1,", false, {}},
    {"Upgrade-Patches/0123/4567,1,", false, {}},
    {"upgrade-patches.txt,1,", true, {{"upgrade-patches.txt", 1, ""}}},
    {"sub\\upgrade-patches\\x,1,", true, {{"sub\\upgrade-patches\\x", 1, ""}}},
    {"ok,1,|update.ini,1,", false, {{"ok", 1, ""}}},
    {"sub\\update.ini,1,", true, {{"sub\\update.ini", 1, ""}}},
    {"update.ini.txt,1,", true, {{"update.ini.txt", 1, ""}}},
    {"\xA3\xD5pdate.ini,1,", true, {{"\xA3\xD5pdate.ini", 1, ""}}},
    {"upgrade.exe,1,", true, {{"upgrade.exe", 1, ""}}},
    {".upgrade,1,", true, {{".upgrade", 1, ""}}},
    {"upgrade-notes.txt,1,", true, {{"upgrade-notes.txt", 1, ""}}},
    {"upgrade-0a1b2c3d4,1,", true, {{"upgrade-0a1b2c3d4", 1, ""}}},
    {"upgrade-0a1b2c.lock.txt,1,", true, {{"upgrade-0a1b2c.lock.txt", 1, ""}}},
    {"sub\\.upgrade-install,1,", true, {{"sub\\.upgrade-install", 1, ""}}},
};

TEST(ReadFileListTest, ParsesEntriesByTheListRules) {
    for (const FileListCase& c : kFileListCases) {
        SCOPED_TRACE(c.list);
        // A new object for each row, so entries of the row before cannot satisfy this one.
        CDownloader job;
        EXPECT_EQ(job.ReadFileList(c.list.c_str()), c.expected);
        // ASSERT, because the loop below would index past the stored entries if the counts
        // differed.
        ASSERT_EQ(job.m_nItemCount, c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(job.m_pItems[i].szName, c.items[i].name);
            EXPECT_EQ(job.m_pItems[i].nSize, c.items[i].size);
            EXPECT_EQ(job.m_pItems[i].szDigest, c.items[i].digest);
        }
    }
}

// Three bars make four pieces, and the array has a slot for each although only "a,1," is stored.
// The unused slots 1 to 3 must read as zero.
TEST(ReadFileListTest, ArrayHasRoomForEveryEntryAndIsZeroFilled) {
    CDownloader job;
    ASSERT_TRUE(job.ReadFileList("|a,1,||"));
    ASSERT_EQ(job.m_nItemCount, 1u);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(job.m_pItems[i].nSize, 0);
        EXPECT_STREQ(job.m_pItems[i].szName, "");
        EXPECT_STREQ(job.m_pItems[i].szDigest, "");
    }
}

// The second list is shorter on purpose: a count that was added to, or a slot that was kept, would
// show.
TEST(ReadFileListTest, ReadingAgainReplacesTheEntries) {
    CDownloader job;
    ASSERT_TRUE(job.ReadFileList("a,1,|b,2,"));
    ASSERT_TRUE(job.ReadFileList("c,3,"));
    ASSERT_EQ(job.m_nItemCount, 1u);
    EXPECT_STREQ(job.m_pItems[0].szName, "c");
    EXPECT_FALSE(job.ReadFileList(nullptr));
}

struct ServerListCase {
    std::string list;
    bool expected;
    std::vector<std::string> roots;
};

// Every root is followed by '|', so the list ends in an empty piece, which is skipped.
std::string NumberedRoots(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += "http://s" + std::to_string(i) + "/|";
    return list;
}

std::vector<std::string> NumberedRootsStored(int count) {
    std::vector<std::string> roots;
    for (int i = 0; i < count; ++i) roots.push_back("http://s" + std::to_string(i) + "/\\");
    return roots;
}

// The longest root that still has room for the added '\': a slot holds 259 characters.
const std::string kRoot258(258, 'r');

// Ten roots are stored and the list still counts as good; whatever follows the tenth is not
// examined, not even an overlong root. Text past the 259th character plays no part in the check
// for the final '\'. After 258 r's, "\tail" has its '\' in that last place and is stored up to
// there, while "rtail" has an 'r' there and is refused. A refused root ends the reading, so "b" in
// the last row is never reached.
const ServerListCase kServerListCases[] = {
    {"||", false, {}},
    {"", false, {}},
    {"|a||b|", true, {"a\\", "b\\"}},
    {"http://h/up/", true, {"http://h/up/\\"}},
    {"http://h/up\\", true, {"http://h/up\\"}},
    {" x ", true, {" x \\"}},
    // 0x5C as the trail byte of a double-byte character still counts as '\'.
    {"http://h/\x95\\", true, {"http://h/\x95\\"}},
    {NumberedRoots(12), true, NumberedRootsStored(10)},
    {NumberedRoots(10) + "|" + std::string(300, 'z'), true, NumberedRootsStored(10)},
    // A root that fills its slot has no room for '\': rejected, never cut.
    {kRoot258, true, {kRoot258 + "\\"}},
    {kRoot258 + "\\", true, {kRoot258 + "\\"}},
    {kRoot258 + "r", false, {}},
    {kRoot258 + "\\tail", true, {kRoot258 + "\\"}},
    {kRoot258 + "rtail", false, {}},
    {"a|" + kRoot258 + "r|b", false, {"a\\"}},
};

TEST(ReadServerListTest, StoresRootsEndingInBackslash) {
    for (const ServerListCase& c : kServerListCases) {
        // Shortened, since some lists run to hundreds of characters.
        SCOPED_TRACE(c.list.substr(0, 40));
        CDownloader job;
        EXPECT_EQ(job.ReadServerList(c.list.c_str()), c.expected);
        ASSERT_EQ(job.m_nServerCount, c.roots.size());
        for (size_t i = 0; i < c.roots.size(); ++i) {
            EXPECT_EQ(job.m_szServerRoots[i], c.roots[i]);
        }
    }
}

// The count must drop to 0 even though the second read fails; otherwise the roots of the first
// list would still be in use.
TEST(ReadServerListTest, ReadingAgainStartsFromNoRoot) {
    CDownloader job;
    ASSERT_TRUE(job.ReadServerList("a|b|c"));
    EXPECT_FALSE(job.ReadServerList("|"));
    EXPECT_EQ(job.m_nServerCount, 0u);
    EXPECT_FALSE(job.ReadServerList(nullptr));
}

struct SameNameCase {
    const char* a;
    const char* b;
    bool same;  // one file on Windows
};

// Blanks are not trimmed, so "a.dll " differs from "a.dll"; ReadFileList refuses names with a
// trailing blank anyway. In the double-byte runs case is a fixed distance between trail bytes:
// 0x20 for fullwidth Latin and Greek (C1 to E1, A1 to C1), 0x30 for Cyrillic (A1 to D1), 0x50 for
// Roman numerals (A1 to F1). The pairs just outside a run keep the same distance and must still
// differ.
const SameNameCase kSameNameCases[] = {
    {"a.dll", "a.dll", true},
    {"A.dll", "a.dll", true},
    {"SUB\\X.DLL", "sub/x.dll", true},
    {"sub\\x.dll", "sub/x.dll", true},
    {"a.dll", "a.dl", false},
    {"a.dll", "a.dll ", false},
    {"", "", true},
    // Only letters fold: '@' and '`' sit next to 'A' and 'a'.
    {"@", "`", false},
    {"[", "{", false},
    // A trail byte that looks like a letter or a separator is half of its character.
    {"\x81\x41", "\x81\x61", false},
    {"\x95\x5C", "\x95/", false},
    {"\xB0\xA1.TXT", "\xB0\xA1.txt", true},
    {"\xB0\xA1", "\xB0\xA2", false},
    // The cased letters of code page 936, first and last of each run: fullwidth
    // Latin, Greek, Cyrillic, Roman numerals; what lies next to them does not fold.
    {"\xA3\xC1.txt", "\xA3\xE1.txt", true},
    {"\xA3\xDA", "\xA3\xFA", true},
    {"\xA3\xDB", "\xA3\xFB", false},
    {"\xA6\xA1", "\xA6\xC1", true},
    {"\xA6\xB8", "\xA6\xD8", true},
    {"\xA6\xB9", "\xA6\xD9", false},
    {"\xA7\xA1", "\xA7\xD1", true},
    {"\xA7\xC1", "\xA7\xF1", true},
    {"\xA7\xC2", "\xA7\xF2", false},
    {"\xA2\xF1", "\xA2\xA1", true},
    {"\xA2\xFA", "\xA2\xAA", true},
    {"\xA2\xFB", "\xA2\xAB", false},
    {"sub\\\xA7\xA1\\x", "SUB/\xA7\xD1/X", true},
    // A fullwidth letter is not its ASCII one; a cut character is its lead byte alone.
    {"\xA3\xC1", "A", false},
    {"\xA3\xE1", "a", false},
    {"\xA3", "\xA3", true},
    {"\xA3\xC1", "\xA3", false},
};

TEST(SameItemNameTest, ComparesAsWindowsDoes) {
    for (const SameNameCase& c : kSameNameCases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(SameItemName(c.a, c.b), c.same);
        // Asked both ways round, because the result must not depend on which name holds the
        // capital or the shorter text.
        EXPECT_EQ(SameItemName(c.b, c.a), c.same);
    }
}

}  // namespace
