// `check` against a real nginx and the fault server on loopback: one row per
// kind of mirror a publisher meets, with what the tables say about it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "publish/publish_run.h"
#include "support/fault_server.h"
#include "support/loopback_port.h"
#include "support/nginx_server.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

constexpr char kList[] =
    "a.bin,3,900150983CD24FB0D6963F7D28E17F72|b.bin,14,F96B697D7CB7938D525A2F31AAF161D0";

// The release folder's patches, below a root: two for a.bin, one for b.bin.
const std::string kPatchA1 =
    "upgrade-patches/900150983cd24fb0d6963f7d28e17f72/11111111111111111111111111111111";
const std::string kPatchA2 =
    "upgrade-patches/900150983cd24fb0d6963f7d28e17f72/22222222222222222222222222222222";
const std::string kPatchB3 =
    "upgrade-patches/f96b697d7cb7938d525a2f31aaf161d0/33333333333333333333333333333333";
const std::string kPatchBytes = "patch bytes";

struct CheckCase {
    const char* name;
    // "{http}" and "{redirect}" are nginx's roots, "{fault}m0" a fault server
    // mirror, "{dead}" a port nobody listens on.
    std::vector<std::string> roots;
    // The replies to a path's requests in turn: its file check first, then
    // the request for its rest from its middle on when the mirror asks about
    // Range there.
    std::vector<std::pair<std::string, std::vector<FaultReply>>> script;
    int code;
    std::vector<std::string> rows;         // each is found in the table, the mirror left out
    std::vector<std::string> ranges;       // the RANGE column, one per root
    std::vector<std::string> absent = {};  // none is found in the table
    // Checked with the release folder's patches: per root, the PATCHES
    // column and the first patch its warning names with its fault ("" for
    // no warning). Without them, no folder is given.
    std::vector<std::pair<std::string, std::string>> patches = {};
};

// An answer to the request for the rest of a file: a 206 with these header
// lines and body, then the connection closed.
FaultReply Part(const std::string& headers, const std::string& body) {
    return FaultReply::Raw("HTTP/1.1 206 Partial Content\r\n" + headers + "\r\n" + body);
}

std::vector<CheckCase> CheckCases() {
    const FaultReply a = FaultReply::Normal("abc");
    const FaultReply b = FaultReply::Normal("message digest");
    const std::string noHead = "no connection or no response head (client error";
    const std::string whole = "not honoured: answers 200 whole";
    const std::string noFile = "not checked: no file of 2 bytes or more is OK on this mirror";
    // a.bin's rest from its middle on, as the upgrader would ask for it.
    const std::string rest = "Content-Range: bytes 1-2/3\r\n";
    const std::string multipart =
        "--B\r\nContent-Type: application/octet-stream\r\n" + rest + "\r\nbc\r\n--B--\r\n";
    // Mirror i serves both files whole, then answers the request for a.bin's
    // rest with parts[i].first, which the RANGE column reads as parts[i].second.
    const std::vector<std::pair<FaultReply, std::string>> parts = {
        {Part(rest + "Content-Length: 2\r\n", "bc"), "honoured"},
        {FaultReply::Raw("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */3\r\n"
                         "Content-Length: 0\r\n\r\n"),
         "not honoured: answers 416"},
        {Part("Content-Range: bytes 0-2/3\r\nContent-Length: 3\r\n", "abc"),
         "not honoured: 206 with another range (bytes 0-2/3)"},
        {Part("Content-Range: bytes 1-2/4\r\nContent-Length: 2\r\n", "bc"),
         "not honoured: 206 with another range (bytes 1-2/4)"},
        {Part("Content-Range: bytes 1-1/3\r\nContent-Length: 1\r\n", "b"),
         "not honoured: 206 with another range (bytes 1-1/3)"},
        {Part("Content-Length: 2\r\n", "bc"), "not honoured: 206 without Content-Range"},
        {Part("Content-Type: multipart/byteranges; boundary=B\r\nContent-Length: " +
                  std::to_string(multipart.size()) + "\r\n",
              multipart),
         "not honoured: 206 without Content-Range"},
        {Part("Content-Range: bytes 1-2/*\r\nContent-Length: 2\r\n", "bc"),
         "not honoured: 206 with an unreadable Content-Range (bytes 1-2/*)"},
        {Part(rest + "Content-Range: bytes 1-2/4\r\nContent-Length: 2\r\n", "bc"),
         "not honoured: 206 with an unreadable Content-Range (bytes 1-2/3, bytes 1-2/4)"},
        {Part(rest + "Content-Length: 3\r\n", "bc"),
         "not honoured: 206 with Content-Length 3 for the 2 bytes asked"},
        {Part(rest + "Content-Length: 2\r\n", "xy"),
         "not honoured: 206 with other bytes than the whole file's"},
        {Part(rest, std::string(4096, 'c')),
         "not honoured: 206 with other bytes than the whole file's"},
        {Part(rest, "bcd"), "not honoured: 206 with a body longer than the 2 bytes asked"},
#ifdef _WIN32
        // WinInet takes an empty body without a length for a head cut short.
        {Part(rest, ""), "unknown: no connection or no response head (client error 12152)"},
#else
        {Part(rest, ""), "not honoured: 206 with a body of 0 bytes for the 2 asked"},
#endif
        {Part(rest + "Content-Length: 2\r\n", ""),
         "unknown: cut short after 0 of the 2 bytes announced"},
    };
    // As many mirrors to a case as the upgrader takes roots.
    std::vector<CheckCase> lying;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i % 10 == 0) {
            lying.push_back({"mirrors that answer a request for part of a file in their ways",
                             {},
                             {},
                             0,
                             {"a.bin  OK", "b.bin  OK"},
                             {}});
        }
        const std::string mirror = "m" + std::to_string(i);
        lying.back().roots.push_back("{fault}" + mirror);
        lying.back().script.push_back({"/" + mirror + "/a.bin", {a, parts[i].first}});
        lying.back().script.push_back({"/" + mirror + "/b.bin", {b}});
        lying.back().ranges.push_back(parts[i].second);
    }
    std::vector<CheckCase> cases = {
        {"every mirror serves every file",
         {"{http}", "{fault}m0"},
         {{"/m0/a.bin", {a}}, {"/m0/b.bin", {b}}},
         0,
         {"a.bin  OK", "b.bin  OK"},
         {"honoured", whole}},
        {"a redirect is followed", {"{redirect}"}, {}, 0, {"a.bin  OK", "b.bin  OK"}, {"honoured"}},
        {"a mirror without one file",
         {"{fault}m0"},
         {{"/m0/a.bin", {a}}},
         1,
         {"a.bin  OK", "b.bin  HTTP status 404"},
         {whole}},
        // Range is asked about on the file that passed: b.bin's second answer.
        {"a stale file of the same size",
         {"{fault}m0"},
         {{"/m0/a.bin", {FaultReply::Normal("abd")}},
          {"/m0/b.bin",
           {b, Part("Content-Range: bytes 7-13/14\r\nContent-Length: 7\r\n", " digest")}}},
         1,
         {"a.bin  MD5 differs from the list's", "b.bin  OK"},
         {"honoured"}},
        {"a file of another length",
         {"{fault}m0"},
         {{"/m0/a.bin", {FaultReply::Normal("abcd")}}, {"/m0/b.bin", {b}}},
         1,
         {"a.bin  Content-Length 4, the list says 3"},
         {whole}},
        {"a body cut short",
         {"{fault}m0"},
         {{"/m0/a.bin", {a}}, {"/m0/b.bin", {FaultReply::ShortBody("message digest", 5)}}},
         1,
         {"b.bin  cut short after 5 of the 14 bytes announced"},
         {whole}},
        {"a body without end",
         {"{fault}m0"},
         {{"/m0/a.bin", {FaultReply::Endless(std::string(1 << 16, 'x'), size_t{64} << 20)}},
          {"/m0/b.bin", {b}}},
         1,
         {"a.bin  body longer than the list says", "b.bin  OK"},
         {whole}},
        {"a dead mirror", {"{dead}"}, {}, 1, {"a.bin  " + noHead, "b.bin  " + noHead}, {noFile}},
        {"a cut head",
         {"{fault}m0"},
         {{"/m0/a.bin", {FaultReply::Raw("HTTP/1.1 200 OK\r\nServer: x\r\n")}},
          {"/m0/b.bin", {FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Le")}}},
         1,
         {"a.bin  " + noHead, "b.bin  " + noHead},
         {noFile}},
    };
    // Mirror `m` serves both files, and the three patches with these replies.
    using Script = std::vector<std::pair<std::string, std::vector<FaultReply>>>;
    auto patching = [&](const std::string& m, FaultReply a1, FaultReply a2, FaultReply b3) {
        return Script{{"/" + m + "/a.bin", {a}},
                      {"/" + m + "/b.bin", {b}},
                      {"/" + m + "/" + kPatchA1, {std::move(a1)}},
                      {"/" + m + "/" + kPatchA2, {std::move(a2)}},
                      {"/" + m + "/" + kPatchB3, {std::move(b3)}}};
    };
    const FaultReply patch = FaultReply::Normal(kPatchBytes);
    const FaultReply none = FaultReply::Normal("", 404);
    const Script allPatches = patching("m0", patch, patch, patch);
    Script somePatches = patching("m0", patch, FaultReply::Normal("other bytes"), patch);
    for (const Script& more :
         {patching("m1", FaultReply::Normal(kPatchBytes, 500), patch, patch),
          patching("m2", patch, patch, FaultReply::Normal(kPatchBytes + "!")),
          patching("m3", patch, FaultReply::ShortBody(kPatchBytes, 2), none)}) {
        somePatches.insert(somePatches.end(), more.begin(), more.end());
    }
    const std::vector<CheckCase> patched = {
        {"every mirror serves every patch",
         {"{http}", "{fault}m0"},
         allPatches,
         0,
         {"a.bin  OK", "b.bin  OK"},
         {"honoured", whole},
         {},
         {{"3 of 3", ""}, {"3 of 3", ""}}},
        {"a mirror without patches: a warning, the exit status stays",
         {"{fault}m0"},
         {{"/m0/a.bin", {a}}, {"/m0/b.bin", {b}}},
         0,
         {"a.bin  OK", "b.bin  OK"},
         {whole},
         {},
         {{"0 of 3", "a.bin from 11111111111111111111111111111111: HTTP status 404"}}},
        {"mirrors with some patches: other bytes, a 500, another length, a cut body",
         {"{fault}m0", "{fault}m1", "{fault}m2", "{fault}m3"},
         somePatches,
         0,
         {"a.bin  OK", "b.bin  OK"},
         {whole, whole, whole, whole},
         {},
         {{"2 of 3", "a.bin from 22222222222222222222222222222222: other bytes than the patch's"},
          {"2 of 3", "a.bin from 11111111111111111111111111111111: HTTP status 500"},
          {"2 of 3",
           "b.bin from 33333333333333333333333333333333: Content-Length 12, the patch is 11 "
           "bytes"},
          {"1 of 3",
           "a.bin from 22222222222222222222222222222222: cut short after 2 of the 11 bytes "
           "announced"}}},
        {"patches do not make up for a missing file",
         {"{fault}m0"},
         {allPatches[0], allPatches[2], allPatches[3], allPatches[4]},
         1,
         {"a.bin  OK", "b.bin  HTTP status 404"},
         {whole},
         {},
         {{"3 of 3", ""}}},
    };
    cases.insert(cases.end(), lying.begin(), lying.end());
    cases.insert(cases.end(), patched.begin(), patched.end());
    return cases;
}

class CheckTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        s_nginx = NginxServer::Start(&error).release();
        ASSERT_NE(s_nginx, nullptr) << error;
        ASSERT_TRUE(s_nginx->WriteFile("a.bin", "abc"));
        ASSERT_TRUE(s_nginx->WriteFile("b.bin", "message digest"));
        for (const std::string& patch : {kPatchA1, kPatchA2, kPatchB3}) {
            ASSERT_TRUE(s_nginx->WriteFile(patch, kPatchBytes));
        }
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }

    // Roots are given without their trailing '/': the upgrader adds the separator.
    static std::string Bare(const std::string& url) { return url.substr(0, url.size() - 1); }

    std::string Root(const std::string& root, const FaultServer& fault) const {
        if (root == "{http}") return Bare(s_nginx->HttpRoot());
        if (root == "{redirect}") return Bare(s_nginx->RedirectRoot());
        if (root == "{dead}") return "http://127.0.0.1:" + std::to_string(PickFreeLoopbackPort());
        return fault.Root() + root.substr(7);
    }

    static NginxServer* s_nginx;
};

NginxServer* CheckTest::s_nginx = nullptr;

size_t LinesIn(const std::string& text) {
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    return lines;
}

// The column of `root`'s line in the `table`-th table below the files' one:
// 1 for RANGE, 2 for PATCHES.
std::string Column(const std::string& out, const std::string& root, int table) {
    size_t start = 0;
    for (int i = 0; i < table; ++i) {
        start = out.find("\n\n", start + 1);
        if (start == std::string::npos) return "(no such table)";
    }
    const size_t line = out.find("\n" + root + " ", start + 1);
    if (line == std::string::npos) return "(no line)";
    const size_t value = out.find_first_not_of(' ', line + 1 + root.size());
    return out.substr(value, out.find('\n', value) - value);
}

// The release folder a case's patches come from: the three patches the
// mirrors are asked for, and what is no patch of a listed file.
bool WriteReleaseFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::vector<std::string> files = {
        kPatchA1, kPatchA2, kPatchB3,
        // For a file of another release, and a part file a broken run left.
        "upgrade-patches/0123456789abcdef0123456789abcdef/44444444444444444444444444444444",
        kPatchA1 + ".part"};
    for (const std::string& file : files) {
        const fs::path path = fs::u8path(dir) / fs::u8path(file);
        fs::create_directories(path.parent_path());
        if (!WriteFile(path.u8string(), kPatchBytes)) return false;
    }
    return true;
}

// The warning for a mirror without some of the release's patches.
std::string PatchWarning(const std::string& root, const std::string& column, const std::string& dir,
                         const std::string& fault) {
    const std::string folder = (std::filesystem::u8path(dir) / "upgrade-patches").u8string();
    return "upgrade-publish: " + root + ": warning: serves " + column.substr(0, column.find(' ')) +
           " of the 3 patches in " + folder +
           " for the listed files; the upgrader fetches those files whole there (" + fault + ")\n";
}

TEST_F(CheckTest, Table) {
    ASSERT_NE(s_nginx, nullptr);
    ScratchDir release("publish-check-release-");
    ASSERT_TRUE(WriteReleaseFolder(release.Path()));
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FaultServer> fault = FaultServer::Start();
        ASSERT_NE(fault, nullptr);
        for (const auto& [path, replies] : c.script) fault->ScriptSequence(path, replies);
        std::vector<std::string> roots;
        std::vector<std::string> args{"check"};
        for (const std::string& root : c.roots) {
            roots.push_back(Root(root, *fault));
            args.push_back("--root");
            args.push_back(roots.back());
        }
        args.push_back("--list");
        args.push_back(kList);
        if (!c.patches.empty()) {
            args.push_back("--release");
            args.push_back(release.Path());
        }
        const PublishOutcome outcome = RunPublishTool(args);
        EXPECT_EQ(outcome.code, c.code) << outcome.out << outcome.err;
        for (const std::string& row : c.rows) {
            EXPECT_NE(outcome.out.find(row), std::string::npos) << row << "\n" << outcome.out;
        }
        for (const std::string& row : c.absent) {
            EXPECT_EQ(outcome.out.find(row), std::string::npos) << row << "\n" << outcome.out;
        }
        ASSERT_EQ(c.ranges.size(), roots.size());
        for (size_t i = 0; i < roots.size(); ++i) {
            EXPECT_EQ(Column(outcome.out, roots[i], 1), c.ranges[i]) << outcome.out;
        }
        std::string warnings;
        for (size_t i = 0; i < c.patches.size(); ++i) {
            const auto& [column, fault] = c.patches[i];
            EXPECT_EQ(Column(outcome.out, roots[i], 2), column) << outcome.out;
            if (!fault.empty()) warnings += PatchWarning(roots[i], column, release.Path(), fault);
        }
        EXPECT_EQ(outcome.err, warnings);
        // A header line and one line per mirror and file; a blank line, a
        // header line and one line per mirror, and as much for patches.
        const size_t mirrors = c.roots.size();
        EXPECT_EQ(LinesIn(outcome.out), c.patches.empty() ? 3 + 3 * mirrors : 5 + 4 * mirrors)
            << outcome.out;
    }
}

TEST_F(CheckTest, ReadsTheRootsAndTheListFromUpdateIni) {
    ASSERT_NE(s_nginx, nullptr);
    ScratchDir dir("publish-check-");
    const std::string ini = dir.Path() + "/update.ini";
    ASSERT_TRUE(WriteFile(ini, "[UPDATE]\r\nroot=" + Bare(s_nginx->HttpRoot()) + "|" +
                                   Bare(s_nginx->RedirectRoot()) + "\r\nlist=" + kList +
                                   "\r\nload=a.exe\r\ntitle=t\r\n"));
    const PublishOutcome outcome = RunPublishTool({"check", ini});
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    EXPECT_EQ(LinesIn(outcome.out), 9u) << outcome.out;
}

// A folder of another release, or one given by mistake, says so; nothing
// is asked, and the exit status stays.
TEST_F(CheckTest, AReleaseFolderWithoutPatchesForTheListIsAWarning) {
    ASSERT_NE(s_nginx, nullptr);
    ScratchDir release("publish-check-release-");
    const PublishOutcome outcome = RunPublishTool({"check", "--root", Bare(s_nginx->HttpRoot()),
                                                   "--list", kList, "--release", release.Path()});
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err,
              "upgrade-publish: " +
                  (std::filesystem::u8path(release.Path()) / "upgrade-patches").u8string() +
                  ": warning: holds no patch for a listed file\n");
    EXPECT_EQ(LinesIn(outcome.out), 6u) << outcome.out;
}

TEST_F(CheckTest, UsageAndLocalErrors) {
    EXPECT_EQ(RunPublishTool({"check"}).code, 2);
    EXPECT_EQ(RunPublishTool({"check", "--root", "http://127.0.0.1:1/r"}).code, 2);
    EXPECT_EQ(RunPublishTool({"check", "/no/such/update.ini"}).code, 2);
    const PublishOutcome noFolder = RunPublishTool(
        {"check", "--root", "http://127.0.0.1:1/r", "--list", kList, "--release", "/no/such/dir"});
    EXPECT_EQ(noFolder.code, 2);
    EXPECT_EQ(noFolder.err, "upgrade-publish: /no/such/dir: not a folder\n");
    const PublishOutcome refused =
        RunPublishTool({"check", "--root", "http://127.0.0.1:1/r", "--list", "a,0,"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("the upgrader refuses the list value"), std::string::npos);
}

}  // namespace
