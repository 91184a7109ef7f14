// `list` and `ini` over small release folders: what they print, and every
// rule they refuse a release by, named with the file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "config/update_ini.h"
#include "download/file_size_limit.h"
#include "publish/publish_run.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The MD5 of "abc", the content most test files hold. The hex digits are upper case because the
// list is compared with them byte for byte.
constexpr char kMd5Abc[] = "900150983CD24FB0D6963F7D28E17F72";
constexpr char kMd5Digest[] = "F96B697D7CB7938D525A2F31AAF161D0";  // of "message digest"

// One run of `list`: the files to create, the arguments after the folder and the result to expect.
// An empty errs is a check too, for then standard error must be empty.
struct ListCase {
    const char* name;
    std::vector<FolderFile> files;
    std::vector<std::string> named;  // FILE arguments
    int code;
    // "*" accepts whatever was printed, for rows where only success matters.
    std::string out;                // exact, "" when nothing may be printed
    std::vector<std::string> errs;  // each is found in standard error
};

// Makes count files whose names are exactly nameBytes long and differ in their number: with 31,
// the first is 26 times 'n' and then "0.bin". nameBytes must not be below the length of the
// longest number plus ".bin", or the unsigned subtraction wraps round to a huge size.
std::vector<FolderFile> Numbered(int count, size_t nameBytes) {
    std::vector<FolderFile> files;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i) + ".bin";
        files.push_back({std::string(nameBytes - name.size(), 'n') + name, "abc"});
    }
    return files;
}

std::vector<ListCase> ListCases() {
    // What follows the name in the entry of a file holding "abc": its size, 3, and its hash.
    const std::string abc = std::string(",3,") + kMd5Abc;
    // Code 1 means that the release breaks a rule, code 2 that a named file cannot be found. The
    // size rows follow from the entry length: a 31-byte name, ",3," and 32 hex digits make 66
    // bytes. Twelve entries with 11 separators are 12 * 66 + 11 = 803 bytes, 292 over 511, while
    // seven take 7 * 66 + 6 = 468 and fit. Name length counts code page 936 bytes, so 13
    // double-byte characters and "x.bin" give 26 + 5 = 31.
    return {
        {"every file, sorted, folders joined with '\\'",
         {{"b.bin", "abc"}, {"a/x.dll", "message digest"}},
         {},
         0,
         std::string("a\\x.dll,14,") + kMd5Digest + "|b.bin" + abc + "\n",
         {}},
        {"the named files in the order given",
         {{"b.bin", "abc"}, {"a/x.dll", "message digest"}, {"c.bin", "abc"}},
         {"b.bin", "a/x.dll"},
         0,
         "b.bin" + abc + "|a\\x.dll,14," + kMd5Digest + "\n",
         {}},
        {"a name in code page 936 is printed in the terminal's encoding",
         {{"升级.txt", "abc"}},
         {},
         0,
         "升级.txt" + abc + "\n",
         {}},
        {"a name the upgrader would cut",
         {{std::string(32, 'n'), "abc"}},
         {},
         1,
         "",
         {std::string(32, 'n') + ": the name is 32 bytes", "cuts names at 31"}},
        {"a name of 31 bytes, two bytes a character, fits",
         {{"升级升级升级升级升级升级升x.bin", "abc"}},
         {},
         0,
         "升级升级升级升级升级升级升x.bin" + abc + "\n",
         {}},
        {"a character without a code page 936 form",
         {{"snow☃.txt", "abc"}, {"ok.txt", "abc"}},
         {},
         1,
         "",
         {"snow☃.txt: '☃' has no form in code page 936"}},
        {"the list's own separators and the comment sign",
         {{"a,b.txt", "abc"}, {"a#b.txt", "abc"}},
         {},
         1,
         "",
         {"a,b.txt: ',' separates the fields", "a#b.txt: '#' starts a comment"}},
        {"a character whose second byte in code page 936 is '|'",
         {{"億.txt", "abc"}},
         {},
         1,
         "",
         {"億.txt: a character of the name ends in the byte '|'"}},
        {"a character whose second byte in code page 936 is '\\' is no separator",
         {{"乗.txt", "abc"}},
         {},
         0,
         "乗.txt" + abc + "\n",
         {}},
        {"an empty file", {{"empty.bin", ""}}, {}, 1, "", {"empty.bin: an empty file"}},
        {"a release whose value does not fit",
         Numbered(12, 31),
         {},
         1,
         "",
         {"the list value is 803 bytes, 292 over the 511", "several rounds", "docs/publishing.md"}},
        {"a release that just fits", Numbered(7, 31), {}, 0, "*", {}},
        {"a named file that is not there", {{"a.bin", "abc"}}, {"b.bin"}, 2, "", {"b.bin"}},
        {"an empty folder", {}, {}, 1, "", {"holds no file"}},
        {"names the upgrader keeps for its own files",
         {{"update.ini", "abc"}, {".upgrade-install/journal", "abc"}, {"ok.txt", "abc"}},
         {},
         1,
         "",
         {".upgrade-install\\journal: the upgrader keeps this name for its own files",
          "update.ini: the upgrader keeps this name"}},
#ifndef _WIN32
        // Windows makes no such files, but a folder from another system holds them.
        {"a Windows device name",
         {{"sub/CON.txt", "abc"}},
         {},
         1,
         "",
         {"sub\\CON.txt: a part is a Windows device name"}},
        {"a trailing dot", {{"a.", "abc"}}, {}, 1, "", {"a.: a part ends in a dot or a space"}},
        {"names that one Windows file system takes for one file",
         {{"A.dll", "abc"}, {"a.dll", "abc"}},
         {},
         1,
         "",
         {"a.dll: names the same file as A.dll on Windows"}},
        {"letters beyond ASCII that Windows takes for one",
         {{"Ａ.txt", "abc"}, {"ａ.txt", "abc"}, {"Я/x", "abc"}, {"я/x", "abc"}},
         {},
         1,
         "",
         {"ａ.txt: names the same file as Ａ.txt on Windows",
          "я\\x: names the same file as Я\\x on Windows"}},
        {"'|' in a name", {{"a|b.txt", "abc"}}, {}, 1, "", {"a|b.txt: '|' separates the entries"}},
        {"characters a Windows file name cannot hold",
         {{"what?.txt", "abc"}, {"a\\b.txt", "abc"}, {"\xe9t\xe9.txt", "abc"}},
         {},
         1,
         "",
         {"what?.txt: Windows cannot name a file with '?'",
          "\xe9t\xe9.txt: 0xE9 has no form in code page 936",
          "a\\b.txt: '\\' in a name: the list takes it for a folder separator"}},
#endif
    };
}

// Gives every test a scratch folder of its own. The release folder in it has a fixed name, so a
// second MakeFolder call in one test replaces the files of the first and returns the same path.
class PublishTest : public ::testing::Test {
  protected:
    std::string MakeFolder(const std::vector<FolderFile>& files) {
        return MakeReleaseFolder(m_scratch.Path(), files);
    }

    ScratchDir m_scratch{"publish-test-"};
};

TEST_F(PublishTest, ListTable) {
    for (const ListCase& c : ListCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"list", MakeFolder(c.files)};
        // The FILE arguments go after the folder. Without them the tool lists the whole folder in
        // sorted order; with them it keeps the order given.
        args.insert(args.end(), c.named.begin(), c.named.end());
        const PublishOutcome outcome = RunPublishTool(args);
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        if (c.out != "*") {
            EXPECT_EQ(outcome.out, c.out);
        }
        // Checked both ways: a row that expects no message fails on an unexpected one, and a row
        // that expects messages fails on silence.
        EXPECT_EQ(outcome.err.empty(), c.errs.empty()) << outcome.err;
        for (const std::string& err : c.errs) {
            // A substring is enough, so a row can name several refusals of one run in whatever
            // order they are printed.
            EXPECT_NE(outcome.err.find(err), std::string::npos) << outcome.err;
        }
    }
}

TEST_F(PublishTest, ListRefusesAFileTheUpgraderCannotHoldWithoutReadingIt) {
    const std::string dir = MakeFolder({{"small.bin", "abc"}});
    // Sparse: the size is all that is looked at before the refusal.
    const fs::path big = fs::u8path(dir) / "big.bin";
    // The temporary stream closes at the end of this statement, so the file is there, empty and
    // closed, before its size is changed.
    ASSERT_TRUE(std::ofstream(big, std::ios::binary));
    // One byte over the limit, the smallest size that must be refused.
    fs::resize_file(big, kMaxReleaseFileBytes + 1);
    const PublishOutcome outcome = RunPublishTool({"list", dir});
    EXPECT_EQ(outcome.code, 1);
    // small.bin alone would be fine, but one refused file keeps the whole list from being printed.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("big.bin: " + std::to_string(kMaxReleaseFileBytes + 1) +
                               " bytes, over the " + std::to_string(kMaxReleaseFileBytes)),
              std::string::npos)
        << outcome.err;
    fs::resize_file(big, kMaxReleaseFileBytes);
    fs::remove(big);
}

// One run of `ini`. An empty errs here checks nothing about standard error, unlike in the `list`
// table.
struct IniCase {
    const char* name;
    std::vector<std::string> args;  // after "ini"; {dir} stands for the release folder
    int code;
    std::vector<std::string> errs;
};

std::vector<std::string> Roots(int count, size_t bytes) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        std::string root = "http://m" + std::to_string(i) + ".example/";
        args.push_back("--root");
        args.push_back(root + std::string(bytes - root.size(), 'r'));
    }
    return args;
}

// Takes both lists by value, so the rows can share one tail of arguments without changing it.
std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Code 1 is for a value that breaks a rule, named with its option; code 2 is for a command line
// that cannot be understood. The roots are joined with one separator between them, so three of 200
// bytes make 3 * 200 + 2 = 602, 91 over 511, and ten of 40 make 409 and fit. Eleven roots of 20
// bytes would fit as well, which shows that the count is limited by itself.
std::vector<IniCase> IniCases() {
    const std::vector<std::string> rest{"--load", "app.exe", "--title", "t", "{dir}"};
    return {
        {"ten roots", With(Roots(10, 40), rest), 0, {}},
        {"eleven roots", With(Roots(11, 20), rest), 1, {"--root: 11 roots: the upgrader reads 10"}},
        {"roots that do not fit the value",
         With(Roots(3, 200), rest),
         1,
         {"--root: the root value is 602 bytes, 91 over the 511"}},
        {"a root that is no http URL",
         {"--root", "ftp://h/r", "--load", "a", "--title", "t", "{dir}"},
         1,
         {"--root: ftp://h/r: not an http or https URL"}},
        {"a root ending in a separator",
         {"--root", "http://h/r/", "--load", "a", "--title", "t", "{dir}"},
         1,
         {"--root: http://h/r/: ends in a separator"}},
        {"a title without a code page 936 form",
         {"--root", "http://h/r", "--load", "a", "--title", "升级 ☃", "{dir}"},
         1,
         {"--title: '☃' has no form in code page 936"}},
        {"a title of 64 double-byte characters",
         {"--root", "http://h/r", "--load", "a", "--title",
          [] {
              std::string title;
              // The limit counts code page 936 bytes, two for this character, and not the three it
              // has in UTF-8: 64 * 2 = 128, one over 127.
              for (int i = 0; i < 64; ++i) title += "升";
              return title;
          }(),
          "{dir}"},
         1,
         {"--title: 128 bytes, 1 over the 127"}},
        {"a load with a comment sign",
         {"--root", "http://h/r", "--load", "a#b.exe", "--title", "t", "{dir}"},
         1,
         {"--load: '#' starts a comment"}},
        {"no title", {"--root", "http://h/r", "--load", "a", "{dir}"}, 2, {"usage"}},
        {"no root", {"--load", "a", "--title", "t", "{dir}"}, 2, {"usage"}},
        {"an option without its value",
         {"--root", "http://h/r", "--load", "a", "--title", "t", "{dir}", "-o"},
         2,
         {"usage"}},
        {"an unknown option",
         {"--root", "http://h/r", "--load", "a", "--titel", "t", "{dir}"},
         2,
         {"usage"}},
        {"two folders",
         {"--root", "http://h/r", "--load", "a", "--title", "t", "{dir}", "{dir}"},
         2,
         {"usage"}},
    };
}

TEST_F(PublishTest, IniTable) {
    // One folder serves all rows, since none of them writes into it.
    const std::string dir = MakeFolder({{"a.bin", "abc"}});
    for (const IniCase& c : IniCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"ini"};
        // Only an argument that is "{dir}" as a whole is replaced. The table is built without
        // knowing the scratch path, which differs from run to run.
        for (const std::string& arg : c.args) args.push_back(arg == "{dir}" ? dir : arg);
        const PublishOutcome outcome = RunPublishTool(args);
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        // No row gives -o a value, so a good ini text goes to standard output, and a refused one
        // must leave nothing there, not even a part.
        EXPECT_EQ(outcome.out.empty(), c.code != 0);
        for (const std::string& err : c.errs) {
            EXPECT_NE(outcome.err.find(err), std::string::npos) << outcome.err;
        }
    }
}

// Reads one value through the upgrader's own IniGetValue, with the buffer size passed in by the
// caller, so that a value too long for its buffer would show as a difference.
std::string IniValue(std::FILE* file, const char* key, size_t size) {
    // The key is passed in a writable array of a full line's size, not as the literal itself.
    char keyBuffer[kIniLineSize] = {};
    std::snprintf(keyBuffer, sizeof keyBuffer, "%s", key);
    std::string value(size, '\0');
    EXPECT_EQ(IniGetValue(file, kIniSection, keyBuffer, &value[0], size), INI_FOUND) << key;
    // The string was made size bytes long to serve as a buffer; this cuts it at the first NUL, so
    // that it compares equal to the plain text.
    value.resize(std::strlen(value.c_str()));
    return value;
}

// Checks the file twice: first its exact bytes, which pin the order of the keys and the CRLF line
// ends, then each value as the upgrader's reader returns it.
TEST_F(PublishTest, TheUpgradersReaderReadsTheWrittenFileBackToTheSameValues) {
    const std::string dir = MakeFolder({{"a.bin", "abc"}, {"升级/b.bin", "message digest"}});
    const std::string ini = m_scratch.Path() + "/update.ini";
    const PublishOutcome outcome =
        RunPublishTool({"ini", "--root", "http://m1.example/rel", "--root", "https://m2.example/r",
                        "--load", "程序.exe", "--title", "升级测试", dir, "-o", ini});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Arguments and file names go in as UTF-8 and are written in code page 936, so the folder 升级
    // appears as the four bytes C9 FD BC B6, followed by '\' in place of '/'.
    const std::string list =
        std::string("a.bin,3,") + kMd5Abc + "|\xc9\xfd\xbc\xb6\\b.bin,14," + kMd5Digest;
    EXPECT_EQ(ReadFile(ini),
              "[UPDATE]\r\nroot=http://m1.example/rel|https://m2.example/r\r\n"
              "list=" +
                  list +
                  "\r\nload=\xb3\xcc\xd0\xf2.exe\r\n"
                  "title=\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4\r\n");
    // The deleter closes the file on every way out, including the early return of a failed ASSERT.
    // Binary mode keeps the C library from translating line ends.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(ini.c_str(), "rb"),
                                                         std::fclose);
    ASSERT_TRUE(file);
    EXPECT_EQ(IniValue(file.get(), "root", kRootValueSize),
              "http://m1.example/rel|https://m2.example/r");
    EXPECT_EQ(IniValue(file.get(), "list", kListValueSize), list);
    EXPECT_EQ(IniValue(file.get(), "load", kLoadValueSize), "\xb3\xcc\xd0\xf2.exe");
    EXPECT_EQ(IniValue(file.get(), "title", kTitleValueSize), "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4");
}

// A file named after a release folder, as the tool names it.
std::string Inside(const std::string& dir, const std::string& name) {
    // lexically_normal works on the text alone, without looking at the disk, and gives the
    // separators the platform's own form.
    return (fs::u8path(dir) / fs::u8path(name)).lexically_normal().u8string();
}

struct NotAFile {
    const char* kind;
    std::string path;       // outside the release folder
    std::string inRelease;  // its name in the release folder
    const char* reason;
};

// Every file the tool reads or writes is a regular file, or a usage error that
// names it: nothing waits for a FIFO's other end, nothing throws.
TEST_F(PublishTest, AFileArgumentThatIsNoRegularFileIsAUsageError) {
    // The file in sub is there to make "sub" a folder inside the release, which the list row then
    // names as if it were a file.
    const std::string dir = MakeFolder({{"a.bin", "abc"}, {"sub/b.bin", "abc"}});
    const std::string ini = m_scratch.Path() + "/update.ini";
    const std::string key = m_scratch.Path() + "/key.pem";
    const std::string iniText = "[UPDATE]\r\nroot=http://127.0.0.1:1\r\nlist=a.bin,3," +
                                std::string(kMd5Abc) + "\r\nload=a.bin\r\ntitle=t\r\n";
    ASSERT_TRUE(WriteFile(ini, iniText));
    // The content is no key on purpose: in the row where the key file is regular and the other
    // argument is not, the error must still be about the other argument.
    ASSERT_TRUE(WriteFile(key, "not a key"));
    std::vector<NotAFile> kinds = {
        {"a folder", m_scratch.Path() + "/folder", "sub", "is a folder, not a file"}};
    ASSERT_TRUE(fs::create_directory(kinds[0].path));
#ifndef _WIN32
    // Must stay the second entry, because the mkfifo call below takes its path from kinds[1]. The
    // same kind is made twice, outside the release and in it, since `list` takes names relative to
    // its folder.
    kinds.push_back({"a FIFO", m_scratch.Path() + "/fifo", "fifo",
                     "is not a regular file (a FIFO, a device or a socket)"});
    ASSERT_EQ(mkfifo(kinds[1].path.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
#endif
    // "{bad}" stands for the thing that is no file, "{in-release}" for its
    // name in the release folder.
    const std::vector<std::vector<std::string>> places = {
        {"sign", "--key", "{bad}", ini},
        {"sign", "--key", key, "{bad}"},
        {"check", "--key", "{bad}", ini},
        {"check", "{bad}"},
        {"ini", "--root", "http://h/r", "--load", "a", "--title", "t", dir, "-o", "{bad}"},
        {"list", dir, "{in-release}"},
    };
    // Each kind is tried in each place: six runs for the folder and, where FIFOs exist, six more.
    for (const NotAFile& kind : kinds) {
        for (const std::vector<std::string>& place : places) {
            SCOPED_TRACE(std::string(kind.kind) + " in " + place[0] + " " + place[1]);
            // A copy, because the placeholders are overwritten and the next kind needs them again.
            std::vector<std::string> args = place;
            std::string named;
            for (std::string& arg : args) {
                // Sets the argument and remembers it as the name the message must carry.
                if (arg == "{bad}") arg = named = kind.path;
                if (arg == "{in-release}") {
                    arg = kind.inRelease;
                    // The argument is relative to the release folder, but the message gives the
                    // path with the folder in front.
                    named = Inside(dir, kind.inRelease);
                }
            }
            const PublishOutcome outcome = RunPublishTool(args);
            EXPECT_EQ(outcome.code, 2) << outcome.err;
            EXPECT_EQ(outcome.out, "");
            // Compared in full, so the message must be the only line: a second complaint, say
            // about the key's content, would fail the row.
            EXPECT_EQ(outcome.err, "upgrade-publish: " + named + ": " + kind.reason + "\n");
            // Checked after every run, so a `sign` that fails must leave the file as it was.
            EXPECT_EQ(ReadFile(ini), iniText);
        }
    }
}

TEST_F(PublishTest, HelpAndUsage) {
    const PublishOutcome help = RunPublishTool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: upgrade-publish"), std::string::npos);
    // Help after a command prints the same text as help alone.
    EXPECT_EQ(RunPublishTool({"check", "--help"}).out, help.out);
    EXPECT_EQ(RunPublishTool({}).code, 2);
    EXPECT_EQ(RunPublishTool({"sign"}).code, 2);
    EXPECT_EQ(RunPublishTool({"list"}).code, 2);
    // A folder that does not exist is a usage error, 2, while an existing one without files is a
    // refused release, 1, as in the `list` table.
    EXPECT_EQ(RunPublishTool({"list", m_scratch.Path() + "/none"}).code, 2);
}

TEST_F(PublishTest, VersionIsTheProjects) {
    const PublishOutcome version = RunPublishTool({"--version"});
    EXPECT_EQ(version.code, 0);
    // UPGRADE_PROJECT_VERSION has to expand to a string literal, since it is joined with its
    // neighbours at compile time.
    EXPECT_EQ(version.out, "upgrade-publish " UPGRADE_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_NE(RunPublishTool({"--help"}).out.find("--version"), std::string::npos);
}

// Only an option in an option's place asks for help: as an option's value,
// "-h" is the value, and a script that meant it gets what it asked for.
TEST_F(PublishTest, HelpAsAnOptionsValueIsTheValue) {
    const std::string dir = MakeFolder({{"a.bin", "abc"}});
    const std::string ini = m_scratch.Path() + "/update.ini";
    struct Row {
        std::vector<std::string> args;
        int code;
        bool help;
    };
    // In the third row "--help" is consumed as the root, which leaves the other options lacking,
    // so the result is a usage error. In the fourth the root already has its value, so the same
    // word asks for help and wins over the options still lacking.
    const std::vector<Row> rows = {
        {{"ini", "--root", "http://h/r", "--load", "a", "--title", "-h", dir, "-o", ini}, 0, false},
        {{"check", "--list", "--help", "--root", "http://127.0.0.1:1/r"}, 1, false},
        {{"ini", "--root", "--help"}, 2, false},
        {{"ini", "--root", "http://h/r", "--help"}, 0, true},
        {{"list", dir, "-h"}, 0, true},
        {{"keygen", "--help"}, 0, true},
        {{"-h"}, 0, true},
    };
    for (const Row& row : rows) {
        // The remainder keeps the index valid for the row with a single argument: 1 % 1 is 0, so
        // "-h" is named again.
        SCOPED_TRACE(row.args[0] + " " + row.args[1 % row.args.size()] + " " + row.args.back());
        const PublishOutcome outcome = RunPublishTool(row.args);
        EXPECT_EQ(outcome.code, row.code) << outcome.err;
        // Help that was asked for goes to standard output; a usage error must not print it there.
        EXPECT_EQ(outcome.out.find("Usage: upgrade-publish") != std::string::npos, row.help);
    }
    // Only the first row writes this file, so its title can be read after the loop.
    EXPECT_NE(ReadFile(ini).find("\r\ntitle=-h\r\n"), std::string::npos);
}

}  // namespace
