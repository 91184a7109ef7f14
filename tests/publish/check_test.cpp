// `check` against a real nginx and the fault server on loopback: one row per
// kind of mirror a publisher meets, with what the table says about it.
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
    std::vector<std::pair<std::string, FaultReply>> script;
    int code;
    std::vector<std::string> rows;         // each is found in the table, the mirror left out
    std::vector<std::string> absent = {};  // none is found in the table
};

std::vector<CheckCase> CheckCases() {
    const FaultReply a = FaultReply::Normal("abc");
    const FaultReply b = FaultReply::Normal("message digest");
    const std::string noHead = "no connection or no response head (client error";
    return {
        {"every mirror serves every file",
         {"{http}", "{fault}m0"},
         {{"/m0/a.bin", a}, {"/m0/b.bin", b}},
         0,
         {"a.bin  OK", "b.bin  OK"}},
        {"a redirect is followed", {"{redirect}"}, {}, 0, {"a.bin  OK", "b.bin  OK"}},
        {"a mirror without one file",
         {"{fault}m0"},
         {{"/m0/a.bin", a}},
         1,
         {"a.bin  OK", "b.bin  HTTP status 404"}},
        {"a stale file of the same size",
         {"{fault}m0"},
         {{"/m0/a.bin", FaultReply::Normal("abd")}, {"/m0/b.bin", b}},
         1,
         {"a.bin  MD5 differs from the list's", "b.bin  OK"}},
        {"a file of another length",
         {"{fault}m0"},
         {{"/m0/a.bin", FaultReply::Normal("abcd")}, {"/m0/b.bin", b}},
         1,
         {"a.bin  Content-Length 4, the list says 3"}},
        {"a body cut short",
         {"{fault}m0"},
         {{"/m0/a.bin", a}, {"/m0/b.bin", FaultReply::ShortBody("message digest", 5)}},
         1,
         {"b.bin  cut short after 5 of the 14 bytes announced"}},
        {"a body without end",
         {"{fault}m0"},
         {{"/m0/a.bin", FaultReply::Endless(std::string(1 << 16, 'x'), size_t{64} << 20)},
          {"/m0/b.bin", b}},
         1,
         {"a.bin  body longer than the list says", "b.bin  OK"}},
        {"a dead mirror", {"{dead}"}, {}, 1, {"a.bin  " + noHead, "b.bin  " + noHead}},
        {"a cut head",
         {"{fault}m0"},
         {{"/m0/a.bin", FaultReply::Raw("HTTP/1.1 200 OK\r\nServer: x\r\n")},
          {"/m0/b.bin", FaultReply::Raw("HTTP/1.1 200 OK\r\nContent-Le")}},
         1,
         {"a.bin  " + noHead, "b.bin  " + noHead}},
    };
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

TEST_F(CheckTest, Table) {
    ASSERT_NE(s_nginx, nullptr);
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FaultServer> fault = FaultServer::Start();
        ASSERT_NE(fault, nullptr);
        for (const auto& [path, reply] : c.script) fault->Script(path, reply);
        std::vector<std::string> args{"check"};
        for (const std::string& root : c.roots) {
            args.push_back("--root");
            args.push_back(Root(root, *fault));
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
        // A header line, then one line per mirror and file.
        EXPECT_EQ(LinesIn(outcome.out), 1 + 2 * c.roots.size()) << outcome.out;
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
    EXPECT_EQ(LinesIn(outcome.out), 5u) << outcome.out;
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
