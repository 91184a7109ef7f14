// Start: the checks it makes, in their order, and the installation directory it keeps.
#include <memory>
#include <string>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "platform/file_system.h"
#include "support/loopback_port.h"

namespace {

// Calls CDownloader::Start with good and bad arguments, then reads the job's public fields to see
// how far the call got. What a rejected call left unfilled shows the order of the checks: the
// window first, then the server list, then the directory, then the file list. Each test has its
// own job and receiver from SetUp, and the directory table reuses the same fixture.
class StartTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Nobody listens there: a started run fails quickly and ends.
        m_root = "http://127.0.0.1:" + std::to_string(PickFreeLoopbackPort()) + "/m0";
        m_job = std::make_unique<CDownloader>();
        UseTestPace(m_job->m_options, m_receiver);
    }

    std::string m_root;
    RecordingReceiver m_receiver;
    // Declared after the receiver so that it is destroyed first: the directory cases do not wait
    // for the run to end, and the window must outlive the job.
    std::unique_ptr<CDownloader> m_job;
};

TEST_F(StartTest, AGoneWindowIsRejectedBeforeAnyListIsRead) {
    NotifyTarget gone;
    {
        // The receiver dies with this block, so `gone` then names a window that no longer exists.
        RecordingReceiver receiver;
        gone = receiver.Target();
    }
    EXPECT_FALSE(m_job->Start(m_root.c_str(), "a.bin,1,", AppDir().c_str(), gone));
    EXPECT_EQ(m_job->m_nServerCount, 0u);
    EXPECT_EQ(m_job->m_pItems, nullptr);
    EXPECT_EQ(m_job->m_hThread, nullptr);
}

TEST_F(StartTest, ABlankDirectoryIsRejectedAfterTheServerList) {
    EXPECT_FALSE(m_job->Start(m_root.c_str(), "a.bin,1,", " \t\r\n", m_receiver.Target()));
    // One server was parsed but no items were, which places the directory check between the two
    // lists.
    EXPECT_EQ(m_job->m_nServerCount, 1u);
    EXPECT_EQ(m_job->m_pItems, nullptr);
    EXPECT_EQ(m_job->m_hThread, nullptr);
}

TEST_F(StartTest, RejectedListsStartNoWorker) {
    EXPECT_FALSE(m_job->Start("||", "a.bin,1,", AppDir().c_str(), m_receiver.Target()));
    // The list has two fields where "a.bin,1," has three, the last of them an empty MD5.
    EXPECT_FALSE(m_job->Start(m_root.c_str(), "a.bin,1", AppDir().c_str(), m_receiver.Target()));
    EXPECT_EQ(m_job->m_hThread, nullptr);
    // A rejection shows in the return value alone; the window hears nothing.
    EXPECT_TRUE(m_receiver.Notices().empty());
}

TEST_F(StartTest, AStartedWorkerReportsToTheWindow) {
    ASSERT_TRUE(m_job->Start(m_root.c_str(), "a.bin,1,", AppDir().c_str(), m_receiver.Target()));
    intptr_t outcome = -1;
    ASSERT_TRUE(m_receiver.WaitForFinish(&outcome));
    EXPECT_EQ(outcome, 0);
    const TokenList tokens = Tokens(m_receiver.Notices());
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], "P1");
    EXPECT_EQ(tokens[1], Attempt("a.bin")[1]);
}

// `dir` with its final '/' as this platform's own separator.
std::string Native(std::string dir) {
    // Overwrites the last byte, so `dir` must not be empty and must already end in '/'.
    dir.back() = kNativeDirSeparator;
    return dir;
}

struct TargetDirCase {
    std::string given;
    bool accepted;
    // Compared only when `accepted` is true; rejected cases leave it empty.
    std::string stored;
};

class TargetDirTest : public StartTest, public ::testing::WithParamInterface<TargetDirCase> {};

TEST_P(TargetDirTest, IsTrimmedAndEndsInOneSeparator) {
    const TargetDirCase& c = GetParam();
    EXPECT_EQ(m_job->Start(m_root.c_str(), "a.bin,1,", c.given.c_str(), m_receiver.Target()),
              c.accepted);
    if (c.accepted) {
        EXPECT_EQ(std::string(m_job->m_szTargetDir), c.stored);
    }
}

// The longest path stored is 259 bytes, separator included: 258 bytes gain one and fit, 258 with
// their own stay as they are, and 259 without one would need 260 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Start, TargetDirTest,
    ::testing::Values(TargetDirCase{" \t/opt/app \r\n", true, Native("/opt/app/")},
                      TargetDirCase{Native("/opt/app/"), true, Native("/opt/app/")},
                      TargetDirCase{"C:\\app\\", true, "C:\\app\\"},
                      // The last byte is 0x5C, though as the second byte of a character.
                      TargetDirCase{"/opt/\xD5\x5C", true, "/opt/\xD5\x5C"},
                      TargetDirCase{"", false, ""},
                      TargetDirCase{std::string(258, 'd'), true,
                                    Native(std::string(258, 'd') + "/")},
                      TargetDirCase{Native(std::string(258, 'd') + "/"), true,
                                    Native(std::string(258, 'd') + "/")},
                      // A separator would not fit; the directory is not cut.
                      TargetDirCase{std::string(259, 'd'), false, ""},
                      TargetDirCase{std::string(300, 'd') + "/", false, ""}));

}  // namespace
