// `check` against a real nginx and the fault server on loopback: one row per
// kind of mirror a publisher meets, with what the tables say about it.
#include <gtest/gtest.h>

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
    cases.insert(cases.end(), lying.begin(), lying.end());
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

// The RANGE column of `root`'s line in the table below the files' one.
std::string RangeColumn(const std::string& out, const std::string& root) {
    const size_t table = out.find("\n\n");
    if (table == std::string::npos) return "(no second table)";
    const size_t line = out.find("\n" + root + " ", table + 1);
    if (line == std::string::npos) return "(no line)";
    const size_t value = out.find_first_not_of(' ', line + 1 + root.size());
    return out.substr(value, out.find('\n', value) - value);
}

TEST_F(CheckTest, Table) {
    ASSERT_NE(s_nginx, nullptr);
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
        const PublishOutcome outcome = RunPublishTool(args);
        EXPECT_EQ(outcome.code, c.code) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err, "");
        for (const std::string& row : c.rows) {
            EXPECT_NE(outcome.out.find(row), std::string::npos) << row << "\n" << outcome.out;
        }
        for (const std::string& row : c.absent) {
            EXPECT_EQ(outcome.out.find(row), std::string::npos) << row << "\n" << outcome.out;
        }
        ASSERT_EQ(c.ranges.size(), roots.size());
        for (size_t i = 0; i < roots.size(); ++i) {
            EXPECT_EQ(RangeColumn(outcome.out, roots[i]), c.ranges[i]) << outcome.out;
        }
        // A header line and one line per mirror and file; a blank line, a
        // header line and one line per mirror.
        EXPECT_EQ(LinesIn(outcome.out), 3 + 3 * c.roots.size()) << outcome.out;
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

TEST_F(CheckTest, UsageAndLocalErrors) {
    EXPECT_EQ(RunPublishTool({"check"}).code, 2);
    EXPECT_EQ(RunPublishTool({"check", "--root", "http://127.0.0.1:1/r"}).code, 2);
    EXPECT_EQ(RunPublishTool({"check", "/no/such/update.ini"}).code, 2);
    const PublishOutcome refused =
        RunPublishTool({"check", "--root", "http://127.0.0.1:1/r", "--list", "a,0,"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("the upgrader refuses the list value"), std::string::npos);
}

}  // namespace
