// Runs where the local directories, not the servers, decide the outcome.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "platform/posix/native_path.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "util/messages.h"

namespace {

class LocalFailureTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_fault = FaultServer::Start();
        ASSERT_NE(m_fault, nullptr);
        for (const char* name : {"/m0/a.bin", "/m0/b.bin", "/m0/c.bin"}) {
            m_fault->Script(name, FaultReply::Normal(name + 4));
        }
    }

    // The tokens of a run of `list` from mirror m0 into `appDir`, which ended with `outcome`.
    TokenList Run(const std::string& list, const std::string& appDir, intptr_t outcome) {
        RecordingReceiver receiver;
        EXPECT_EQ(RunToEnd(m_fault->Root() + "m0", list, appDir, receiver), outcome);
        return Tokens(receiver.Notices());
    }

    // A directory below `base` whose path is `length` bytes long, ending in '/'.
    static std::string DirOfLength(const std::string& base, size_t length) {
        std::string dir = base;
        while (dir.size() < length) {
            dir += std::string(std::min<size_t>(length - dir.size() - 1, 100), 'd') + "/";
        }
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::unique_ptr<FaultServer> m_fault;
};

TEST_F(LocalFailureTest, ARunDirectoryThatCannotBeMadeEndsTheRunAtOnce) {
    setenv("TMPDIR", (TempDir() + "missing").c_str(), 1);
    EXPECT_TRUE(TokensMatch(Join({{ShownWith(msg::kCreateFileFailedFmt, ENOENT)}, Finish(0)}),
                            Run("a.bin,3,", AppDir(), 0)));
    EXPECT_EQ(m_fault->TotalRequests(), 0);
}

TEST_F(LocalFailureTest, AProgramDirectoryThatCannotTakeAFileFailsBeforeAnyDownload) {
    const std::string missing = AppDir() + "missing/";
    const std::string readOnly = AppDir() + "read-only/";
    std::filesystem::create_directories(readOnly);
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // The superuser writes into a read-only directory all the same.
    std::vector<std::string> dirs = {missing};
    if (geteuid() != 0) dirs.push_back(readOnly);
    for (const std::string& dir : dirs) {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(
            TokensMatch(Join({{ShownWith(msg::kWriteFileFailedFmt, dir.c_str())}, Finish(0)}),
                        Run("a.bin,3,|b.bin,3,", dir, 0)));
        EXPECT_EQ(m_fault->TotalRequests(), 0);
        EXPECT_TRUE(EntriesIn(TempDir()).empty());
    }
    EXPECT_TRUE(EntriesIn(readOnly).empty());
}

// A directory whose name code page 936 lacks goes by a stand-in with '?' in
// its place, and the files still reach the real directory.
TEST_F(LocalFailureTest, DirectoriesOutsideCodePage936StillWork) {
    const std::string native = AppDir() + "bj\xc3\xb6rn/";
    const std::string tmp = TempDir() + "\xc3\xa5sa/";
    std::filesystem::create_directories(native);
    std::filesystem::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string appDir;
    ASSERT_TRUE(FromNativePath(native.c_str(), &appDir));
    EXPECT_EQ(appDir, AppDir() + "bj?rn/");
    EXPECT_TRUE(TokensMatch(Join({Attempt("a.bin"), Attempt("b.bin"), Install(), Finish(1)}),
                            Run("a.bin,3,|b.bin,3,", appDir, 1)));
    EXPECT_EQ(FilesBelow(native),
              (std::map<std::string, std::string>{{"a.bin", "a.bin"}, {"b.bin", "b.bin"}}));
    EXPECT_TRUE(EntriesIn(tmp).empty());
}

TEST_F(LocalFailureTest, ATemporaryPathThatDoesNotFitFailsAsACreation) {
    // The run directory ("upgrade-XXXXXX/") still fits; with the name the path does not.
    setenv("TMPDIR", DirOfLength(TempDir(), 240).c_str(), 1);
    EXPECT_TRUE(TokensMatch(
        Join({Attempt("a.bin"), {ShownWith(msg::kCreateFileFailedFmt, ENAMETOOLONG)}, Finish(0)}),
        Run("a.bin,3,", AppDir(), 0)));
    EXPECT_EQ(m_fault->TotalRequests(), 0);
}

TEST_F(LocalFailureTest, ATargetThatCannotBeReplacedRollsEveryFileBack) {
    ASSERT_TRUE(WriteFile(AppDir() + "a.bin", "old a\n"));
    ASSERT_TRUE(WriteFile(AppDir() + "c.bin", std::string("old\0c", 5)));
    std::filesystem::create_directories(AppDir() + "b.bin/inside");  // a file cannot replace it
    ASSERT_TRUE(WriteFile(AppDir() + "b.bin/inside/kept", "kept"));
    const std::map<std::string, std::string> before = FilesBelow(AppDir());
    const std::string failed = AppDir() + "b.bin";
    EXPECT_TRUE(TokensMatch(Join({Attempt("a.bin"),
                                  Attempt("b.bin"),
                                  Attempt("c.bin"),
                                  Install(),
                                  {ShownWith(msg::kWriteFileFailedFmt, failed.c_str())},
                                  Finish(0)}),
                            Run("a.bin,3,|b.bin,3,|c.bin,3,", AppDir(), 0)));
    EXPECT_EQ(FilesBelow(AppDir()), before);
    EXPECT_EQ(EntriesIn(AppDir()).size(), 3u) << "the private folder is left behind";
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
}

TEST_F(LocalFailureTest, AnInstalledPathThatDoesNotFitFailsAsACopy) {
    const std::string appDir = DirOfLength(AppDir(), 255);
    const TokenList tokens = Run("a.bin,3,", appDir, 0);
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_TRUE(TokensMatch({ShownPrefix(msg::kWriteFileFailedFmt)}, {tokens[4]}));
    EXPECT_TRUE(FilesBelow(AppDir()).empty());
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
}

}  // namespace

// Where the store of broken downloads cannot hold an entry, the files go to
// the run directory and are fetched whole, as without a store.
TEST_F(LocalFailureTest, AStoreThatCannotBeUsedLeavesTheRunAsBefore) {
    const std::string file(300000, 'f');
    // The installed name fits; the entry's name in the store does not.
    const std::string appDir = DirOfLength(AppDir(), 215);
    m_fault->Script("/m0/a.bin", FaultReply::RangedCut(file, 100000));
    m_fault->Script("/m1/a.bin", FaultReply::Ranged(file));
    const std::string roots = m_fault->Root() + "m0|" + m_fault->Root() + "m1";
    RecordingReceiver receiver;
    EXPECT_EQ(RunToEnd(roots, "a.bin,300000," + Md5HexOf(file), appDir, receiver), 1);
    EXPECT_EQ(m_fault->LastRequestHead("/m1/a.bin").find("Range:"), std::string::npos);
    EXPECT_EQ(FilesBelow(appDir), (std::map<std::string, std::string>{{"a.bin", file}}));
}
