/*
 * Runs the INI reader over small files written to a temporary directory and checks the status
 * code, the value and, where it matters, the key it writes back. Single lookups are rows of
 * kLookupCases, pushed through IniGetValue with guard bytes behind the value buffer. The other
 * tests make several calls or use an empty key, because the stream's position and end-of-file
 * state carry over from one call to the next. The fixture holds one open stream at a time, and
 * each Open closes the one before it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/ini_reader.h"

namespace fs = std::filesystem;

namespace {

// Has to stay above kLookupCases: objects at namespace scope are initialised in the order they are
// written, and one row keeps a pointer from this string's c_str().
const std::string kLongRun(561, 'a');  // "k=" and this fill one 563-byte read

struct LookupCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    // The size told to the reader, terminator included: "12345" needs 6, and even an empty value
    // does not fit in 0.
    size_t valueSize;
    int expected;
    const char* value;  // for INI_FOUND
};

// A missing key has two results. INI_NOT_IN_SECTION means another line starting with '[' came
// first, or the last line read was an entry, blank or comment with no line end; INI_END means the
// reader ran out after a complete line, or never found the section. Lines longer than one read are
// taken in parts: "k=" and 561 fill bytes make 563, so the "root=tail" behind them arrives as a
// line of its own and is found as a key. With 560 fill bytes and a CR the read is full as well,
// and the next one finds nothing, hence INI_END.
const LookupCase kLookupCases[] = {
    {"CR LF lines", "[UPDATE]\r\nroot=http://a/\r\nlist=x,1,\r\n", "UPDATE", "list", 512, INI_FOUND,
     "x,1,"},
    {"LF lines", "[UPDATE]\nroot=r\n", "UPDATE", "root", 512, INI_FOUND, "r"},
    {"blanks around the line", "  [UPDATE]\t\r\n\t root=r  \r\n", "UPDATE", "root", 512, INI_FOUND,
     "r"},
    {"lone CR is no line end", "[UPDATE]\rroot=r\r", "UPDATE", "root", 512, INI_END, nullptr},
    {"lone CR inside a value", "[UPDATE]\r\nroot=a\rb\r\n", "UPDATE", "root", 512, INI_FOUND,
     "a\rb"},
    {"lower-case header", "[update]\r\nroot=r\r\n", "UPDATE", "root", 512, INI_END, nullptr},
    {"spaces inside brackets", "[ UPDATE ]\r\nroot=r\r\n", "UPDATE", "root", 512, INI_END, nullptr},
    {"comment after header", "[UPDATE] # comment\r\nroot=r\r\n", "UPDATE", "root", 512, INI_FOUND,
     "r"},
    {"byte-order mark", "\xEF\xBB\xBF[UPDATE]\r\nroot=r\r\n", "UPDATE", "root", 512, INI_END,
     nullptr},
    {"byte-order mark, header again", "\xEF\xBB\xBF[UPDATE]\r\nroot=r\r\n[UPDATE]\r\nroot=s\r\n",
     "UPDATE", "root", 512, INI_FOUND, "s"},
    {"key with a space, line end", "[UPDATE]\r\nroot = srv\r\n", "UPDATE", "root", 512, INI_END,
     nullptr},
    {"key with a space, no line end", "[UPDATE]\r\nroot = srv", "UPDATE", "root", 512,
     INI_NOT_IN_SECTION, nullptr},
    {"key with a space keeps its value's space", "[UPDATE]\r\nroot = srv", "UPDATE", "root ", 512,
     INI_FOUND, " srv"},
    {"comment cuts a value", "[UPDATE]\r\nroot=srv/a#b\r\n", "UPDATE", "root", 512, INI_FOUND,
     "srv/a"},
    {"comment and blank lines", "[UPDATE]\r\n# note\r\n\r\n   # x=1\r\nroot=r\r\n", "UPDATE",
     "root", 512, INI_FOUND, "r"},
    {"semicolon is text", "[UPDATE]\r\n;root=x\r\nroot=r\r\n", "UPDATE", ";root", 512, INI_FOUND,
     "x"},
    {"further equals in the value", "[UPDATE]\r\nlist=a=b=c\r\n", "UPDATE", "list", 512, INI_FOUND,
     "a=b=c"},
    {"line without equals before the key", "[UPDATE]\r\nabc\r\nroot=r\r\n", "UPDATE", "root", 512,
     INI_NO_EQUALS, nullptr},
    {"line without equals after the key", "[UPDATE]\r\nroot=r\r\nabc\r\n", "UPDATE", "root", 512,
     INI_FOUND, "r"},
    {"open bracket before the key", "[UPDATE]\r\n[abc\r\nroot=r\r\n", "UPDATE", "root", 512,
     INI_NOT_IN_SECTION, nullptr},
    {"open bracket is no header", "[abc\r\nroot=x\r\n[UPDATE]\r\nroot=r\r\n", "UPDATE", "root", 512,
     INI_FOUND, "r"},
    {"missing key, next section", "[UPDATE]\r\nroot=r\r\n[OTHER]\r\nload=l\r\n", "UPDATE", "load",
     512, INI_NOT_IN_SECTION, nullptr},
    {"missing key, entry without line end", "[UPDATE]\r\nroot=r", "UPDATE", "load", 512,
     INI_NOT_IN_SECTION, nullptr},
    {"missing key, blank line without line end", "[UPDATE]\r\nroot=r\r\n  \t", "UPDATE", "load",
     512, INI_NOT_IN_SECTION, nullptr},
    {"missing key, comment without line end", "[UPDATE]\r\nroot=r\r\n#c", "UPDATE", "load", 512,
     INI_NOT_IN_SECTION, nullptr},
    {"missing key, line end at the end", "[UPDATE]\r\nroot=r\r\n", "UPDATE", "load", 512, INI_END,
     nullptr},
    {"header is the last line, line end", "[UPDATE]\r\n", "UPDATE", "root", 512, INI_END, nullptr},
    {"header is the last line, no line end", "[UPDATE]", "UPDATE", "root", 512, INI_END, nullptr},
    {"empty value counts", "[UPDATE]\r\nload=\r\n", "UPDATE", "load", 512, INI_FOUND, ""},
    {"key only in a second section", "[UPDATE]\r\nroot=r\r\n[UPDATE]\r\nload=l\r\n", "UPDATE",
     "load", 512, INI_NOT_IN_SECTION, nullptr},
    {"first duplicate key wins", "[UPDATE]\r\nroot=1\r\nroot=2\r\n", "UPDATE", "root", 512,
     INI_FOUND, "1"},
    {"keys are case-sensitive", "[UPDATE]\r\nROOT=r\r\n", "UPDATE", "root", 512, INI_END, nullptr},
    {"lines before any header", "root=r\r\n[UPDATE]\r\n", "UPDATE", "root", 512, INI_END, nullptr},
    {"empty file", "", "UPDATE", "root", 512, INI_END, nullptr},
    {"section name with spaces", "[MY SECTION]\r\nk=v\r\n", "MY SECTION", "k", 512, INI_FOUND, "v"},
    {"0x1A ends the file", "[UPDATE]\r\nroot=r\x1Aload=l\r\n", "UPDATE", "load", 512,
     INI_NOT_IN_SECTION, nullptr},
    {"0x1A after a line end", "[UPDATE]\r\nroot=r\r\n\x1A\r\nload=l\r\n", "UPDATE", "load", 512,
     INI_END, nullptr},
    {"0x1A keeps what came before", "[UPDATE]\r\nroot=r\x1Aload=l\r\n", "UPDATE", "root", 512,
     INI_FOUND, "r"},
    {"0x1A right after the header", "[UPDATE]\r\n\x1Aroot=r", "UPDATE", "root", 512, INI_END,
     nullptr},
    {"lone CR as the last byte of a full read", "[UPDATE]\r\nk=" + kLongRun.substr(1) + "\r",
     "UPDATE", "root", 512, INI_END, nullptr},
    {"long line is read in parts", "[UPDATE]\r\nk=" + kLongRun + "root=tail\r\n", "UPDATE", "root",
     512, INI_FOUND, "tail"},
    {"first part of a long line", "[UPDATE]\r\nk=" + kLongRun + "root=tail\r\n", "UPDATE", "k", 600,
     INI_FOUND, kLongRun.c_str()},
    {"CR LF right after a full read", "[UPDATE]\r\nk=" + kLongRun + "\r\nroot=r", "UPDATE", "root",
     512, INI_FOUND, "r"},
    {"value exactly fits", "[UPDATE]\r\nload=12345\r\n", "UPDATE", "load", 6, INI_FOUND, "12345"},
    {"value one byte too long", "[UPDATE]\r\nload=123456\r\n", "UPDATE", "load", 6,
     INI_VALUE_TOO_LONG, nullptr},
    {"longest value of a line", "[UPDATE]\r\nroot=" + std::string(558, 'r') + "\r\n", "UPDATE",
     "root", 512, INI_VALUE_TOO_LONG, nullptr},
    {"no value buffer at all", "[UPDATE]\r\nload=\r\n", "UPDATE", "load", 0, INI_VALUE_TOO_LONG,
     nullptr},
};

// Owns the directory and the stream; a test must not close what Open returned.
class IniReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock count in the name keeps runs from sharing a directory, as the file in it has a
        // fixed name.
        dir_ = fs::temp_directory_path() /
               ("ini_reader_test_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Closed before the removal, since Windows does not delete a file that is still open this
        // way.
        if (file_ != nullptr) std::fclose(file_);
        fs::remove_all(dir_);
    }

    // Replaces the file's content and returns a stream at its start. The pointer from an earlier
    // call is dead afterwards.
    FILE* Open(const std::string& content) {
        if (file_ != nullptr) std::fclose(file_);
        const fs::path path = dir_ / "update.ini";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fopen reads it. Binary mode keeps a bare LF from becoming CR LF on
        // Windows.
        std::ofstream(path, std::ios::binary)
            .write(content.data(), std::streamsize(content.size()));
        // Binary here too: a Windows text stream would fold CR LF and stop at 0x1A by itself, so
        // those rows would test the C library instead of the reader.
        file_ = std::fopen(path.string().c_str(), "rb");
        EXPECT_NE(file_, nullptr);
        return file_;
    }

    fs::path dir_;
    FILE* file_ = nullptr;
};

// Fills the value buffer before each lookup, so that a byte the reader wrote shows up as a change.
constexpr char kGuard = '\x55';
constexpr size_t kGuardBytes = 8;

TEST_F(IniReaderTest, LookupResults) {
    for (const LookupCase& c : kLookupCases) {
        SCOPED_TRACE(c.what);
        FILE* file = Open(c.file);
        // A writable buffer of full line size, because the reader stores the key it found here
        // when it is given an empty one.
        char key[kIniLineSize];
        std::strcpy(key, c.key);
        // The tail past valueSize is never announced to the reader. For valueSize 6 the vector has
        // 14 bytes, and 6 to 13 must keep the guard.
        std::vector<char> value(c.valueSize + kGuardBytes, kGuard);
        EXPECT_EQ(IniGetValue(file, c.section, key, value.data(), c.valueSize), c.expected);
        if (c.expected == INI_FOUND) {
            EXPECT_STREQ(value.data(), c.value);
        }
        // With size 0, byte 0 already belongs to the tail checked below.
        if (c.expected == INI_VALUE_TOO_LONG && c.valueSize > 0) {
            EXPECT_EQ(value[0], kGuard);  // nothing cut, nothing written
        }
        // ASSERT leaves the whole test, so the rows after a buffer overrun are not run.
        for (size_t i = c.valueSize; i < value.size(); ++i) ASSERT_EQ(value[i], kGuard) << i;
    }
}

// Asks for the keys from the last line upwards, so each lookup after the first needs a line that
// was already passed. "root=R" has no line end, so reading it meets the end of the file; the
// lookup of "list" right after it must work all the same.
TEST_F(IniReaderTest, EveryLookupStartsAgainFromTheTop) {
    FILE* file = Open("[UPDATE]\r\ntitle=T\r\nload=L\r\nlist=F\r\nroot=R");
    const char* const expected[][2] = {
        {"root", "R"}, {"list", "F"}, {"load", "L"}, {"title", "T"}, {"root", "R"}};
    for (const auto& pair : expected) {
        char key[kIniLineSize];
        std::strcpy(key, pair[0]);
        char value[128];
        ASSERT_EQ(IniGetValue(file, "UPDATE", key, value, sizeof value), INI_FOUND) << pair[0];
        EXPECT_STREQ(value, pair[1]);
    }
}

// An empty key matches whatever entry comes first after the header, skipping comments. The line
// splits at its first '=' with blanks kept: "title = T=2" gives the key "title " and the value "
// T=2".
TEST_F(IniReaderTest, EmptyKeyTakesTheFirstEntryAndItsKey) {
    FILE* file = Open("[UPDATE]\r\n# c\r\ntitle = T=2\r\nroot=R\r\n");
    char key[kIniLineSize] = "";
    char value[16];
    ASSERT_EQ(IniGetValue(file, "UPDATE", key, value, sizeof value), INI_FOUND);
    EXPECT_STREQ(key, "title ");
    EXPECT_STREQ(value, " T=2");

    char longKey[kIniLineSize] = "";
    // Twenty characters do not fit in the 16-byte value. The key must then stay empty too, so a
    // caller never gets a key without its value.
    file = Open("[UPDATE]\r\ntitle=" + std::string(20, 't') + "\r\n");
    EXPECT_EQ(IniGetValue(file, "UPDATE", longKey, value, sizeof value), INI_VALUE_TOO_LONG);
    EXPECT_STREQ(longKey, "");
}

// With an empty key the stream is not set again, so the end of file that the
// header on the last line left is still there.
TEST_F(IniReaderTest, EmptyKeyAfterAHeaderOnTheLastLine) {
    // Only the line end differs. Without it, reading the header itself already meets the end of
    // the file, and the entry read that follows reports INI_NOT_IN_SECTION.
    const struct {
        const char* file;
        int expected;
    } cases[] = {{"[UPDATE]", INI_NOT_IN_SECTION}, {"[UPDATE]\r\n", INI_END}};
    for (const auto& c : cases) {
        char key[kIniLineSize] = "";
        char value[16];
        EXPECT_EQ(IniGetValue(Open(c.file), "UPDATE", key, value, sizeof value), c.expected)
            << c.file;
    }
}

// Uses the two steps separately: IniFindSection searches from the top, IniReadEntry goes on from
// where the stream stands.
TEST_F(IniReaderTest, FindSectionLeavesTheStreamAfterTheHeader) {
    FILE* file = Open("x=1\r\n[A]\r\n[B]   # b\r\nk=v\r\n");
    EXPECT_EQ(IniFindSection(file, "B"), INI_FOUND);
    char key[kIniLineSize] = "k";
    char value[8];
    EXPECT_EQ(IniReadEntry(file, key, value, sizeof value), INI_FOUND);
    EXPECT_STREQ(value, "v");
    // The failed search runs to the end of the file, yet "[A]" near the top is found next.
    EXPECT_EQ(IniFindSection(file, "C"), INI_END);
    EXPECT_EQ(IniFindSection(file, "A"), INI_FOUND);
    // Section A is empty, so the first line read is already the header of B.
    EXPECT_EQ(IniReadEntry(file, key, value, sizeof value), INI_NOT_IN_SECTION);
}

// A null or empty section name is refused, whereas an empty key is a valid request; only a null
// key is an error.
TEST_F(IniReaderTest, RejectsMissingArguments) {
    FILE* file = Open("[UPDATE]\r\nroot=r\r\n");
    char key[kIniLineSize] = "root";
    char value[8];
    EXPECT_EQ(IniGetValue(nullptr, "UPDATE", key, value, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniGetValue(file, nullptr, key, value, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniGetValue(file, "", key, value, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniGetValue(file, "UPDATE", nullptr, value, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniGetValue(file, "UPDATE", key, nullptr, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniFindSection(nullptr, "UPDATE"), INI_BAD_ARGS);
    EXPECT_EQ(IniFindSection(file, nullptr), INI_BAD_ARGS);
    EXPECT_EQ(IniFindSection(file, ""), INI_BAD_ARGS);
    EXPECT_EQ(IniReadEntry(nullptr, key, value, sizeof value), INI_BAD_ARGS);
    EXPECT_EQ(IniReadEntry(file, nullptr, value, sizeof value), INI_BAD_ARGS);
}

}  // namespace
