// Whole runs through this platform's own HTTP client and files, against the
// fault server alone, so they run wherever the engine does (under Wine too).
// Only the outcome and the last shown text are checked: where posts arrive on
// a window's thread, a text shown earlier may already have been replaced when
// its post is taken, but nothing replaces the last one.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "download/downloader.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/under_wine.h"
#include "util/messages.h"

namespace {

class FailoverTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_fault = FaultServer::Start();
        ASSERT_NE(m_fault, nullptr);
    }

    // Runs `list` from mirrors m0, m1, ... (`mirrors` of them), starting at m0.
    intptr_t Run(int mirrors, const std::string& list, std::string* lastShown) {
        std::string roots;
        for (int i = 0; i < mirrors; ++i) roots += m_fault->Root() + "m" + std::to_string(i) + "|";
        return RunFrom(roots, list, lastShown);
    }

    // Runs `list` from `roots`, starting at the first; returns the outcome,
    // and the last shown text in *lastShown.
    intptr_t RunFrom(const std::string& roots, const std::string& list, std::string* lastShown) {
        RecordingReceiver receiver;
        const intptr_t outcome = RunToEnd(roots, list, AppDir(), receiver);
        lastShown->clear();
        for (const Notice& notice : receiver.Notices()) {
            if (notice.name == "DownMsg_Msg") *lastShown = "M:" + notice.shownText;
        }
        return outcome;
    }

    // Runs `list` from `roots` as Run() does, and returns the failed attempts
    // as the log gets them.
    std::vector<AttemptFailure> FailuresOf(const std::string& roots, const std::string& list,
                                           intptr_t* outcome) {
        RecordingReceiver receiver;
        std::vector<AttemptFailure> failures;
        *outcome = RunToEnd(roots, list, AppDir(), receiver, [&failures](CDownloader& job) {
            job.m_options.attemptFailed = [&failures](const AttemptFailure& failure) {
                failures.push_back(failure);
            };
        });
        return failures;
    }

    std::unique_ptr<FaultServer> m_fault;
};

std::string Formatted(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST_F(FailoverTest, EachFailureMovesToTheNextMirrorUntilOneServesTheFile) {
    m_fault->Script("/m0/a.bin", FaultReply::Normal("", 503));
    m_fault->Script("/m1/a.bin", FaultReply::ShortBody("abc", 1));
    m_fault->Script("/m2/a.bin", FaultReply::Normal("abc"));
    m_fault->Script("/m2/b.bin", FaultReply::Normal("bb"));
    std::string last;
    EXPECT_EQ(Run(4, "a.bin,3,|b.bin,2,", &last), 1);
    EXPECT_EQ(last, Shown(msg::kInstalling));
    EXPECT_EQ(FilesBelow(AppDir()),
              (std::map<std::string, std::string>{{"a.bin", "abc"}, {"b.bin", "bb"}}));
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
    EXPECT_EQ(m_fault->RequestCount("/m3/a.bin"), 0);
}

struct GiveUpCase {
    const char* name;
    FaultReply reply;
    std::string lastShown;  // empty: any failure text
};

TEST_F(FailoverTest, TheLastFailureIsShownWhenEveryMirrorFailed) {
    const GiveUpCase cases[] = {
        {"not found", FaultReply::Normal("gone", 404), ShownWith(msg::kServerErrorFmt, 404)},
        // Without a length an empty body looks like a head cut short to
        // WinInet; only an answer that brings the file is taken for one.
        {"not found, with neither a length nor a body",
         FaultReply::Raw("HTTP/1.1 404 Not Found\r\n\r\n"), ShownWith(msg::kServerErrorFmt, 404)},
        {"closed early", FaultReply::ShortBody("abcdef", 2),
         ShownWith(msg::kReadInterruptedFmt, 4)},
        // An answer without a status line is refused, libcurl at the open,
        // WinInet (which makes up a 200 for it) at the status: either way
        // nothing is installed.
        {"no status line", FaultReply::Raw("nonsense\r\n\r\n"), ""},
    };
    for (const GiveUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_fault->Script("/m0/a.bin", c.reply);
        std::string last;
        EXPECT_EQ(Run(1, "a.bin,6,", &last), 0);
        if (!c.lastShown.empty()) {
            EXPECT_EQ(last, c.lastShown);
        }
        EXPECT_TRUE(FilesBelow(AppDir()).empty());
        EXPECT_TRUE(EntriesIn(TempDir()).empty());
    }
}

TEST_F(FailoverTest, AClosedPortFailsTheConnectionWithTheClientsCode) {
    std::unique_ptr<FaultServer> gone = FaultServer::Start();
    ASSERT_NE(gone, nullptr);
    const std::string root = gone->Root() + "m0";
    gone.reset();
    std::string last;
    EXPECT_EQ(RunFrom(root, "a.bin,1,", &last), 0);
    EXPECT_TRUE(TokensMatch({ShownPrefix(msg::kConnectFailedFmt)}, {last}));
}

// Only a 32-bit process runs out of address space for a length that 32 bits
// still hold; a 64-bit one would reserve it and wait for the body.
TEST_F(FailoverTest, ALengthTooLargeToAllocateFailsAsMemoryAndTheNextMirrorStartsAfresh) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "needs a 32-bit build";
    m_fault->Script("/m0/a.bin", FaultReply::AnnounceOnly(4000000000u));
    m_fault->Script("/m1/a.bin", FaultReply::Normal("abc"));
    std::string last;
    EXPECT_EQ(Run(2, "a.bin,3,", &last), 1);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", "abc"}}));
    EXPECT_EQ(Run(1, "a.bin,3,", &last), 0);
    EXPECT_EQ(last, ShownWith(msg::kDownloadFailedFmt, msg::kOutOfMemory));
}

// Each failed attempt is reported, on the worker, with its URL and what ended
// it: the HTTP status of the answer, or the client's error when none came.
TEST_F(FailoverTest, EachFailedAttemptIsReportedWithItsUrlAndAnswer) {
    m_fault->Script("/m0/a.bin", FaultReply::Normal("", 503));
    m_fault->Script("/m1/a.bin", FaultReply::ShortBody("abc", 1));
    m_fault->Script("/m3/a.bin", FaultReply::Normal("abc"));
    const std::string refused = "http://127.0.0.1:1/m2";
    const std::string roots =
        m_fault->Root() + "m0|" + m_fault->Root() + "m1|" + refused + "|" + m_fault->Root() + "m3";
    intptr_t outcome = -1;
    const std::vector<AttemptFailure> failures = FailuresOf(roots, "a.bin,3,", &outcome);
    EXPECT_EQ(outcome, 1);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].url, m_fault->Root() + "m0\\a.bin");
    EXPECT_EQ(failures[0].httpStatus, 503u);
    EXPECT_EQ(failures[0].clientError, 0);
    char text[64];
    std::snprintf(text, sizeof text, msg::kServerErrorFmt, 503);
    EXPECT_EQ(failures[0].text, text);
    EXPECT_EQ(failures[1].httpStatus, 200u);
    EXPECT_EQ(failures[1].clientError, 0);
    EXPECT_EQ(failures[2].url, refused + "\\a.bin");
    EXPECT_EQ(failures[2].httpStatus, 0u);
    EXPECT_NE(failures[2].clientError, 0);
}

}  // namespace

namespace {

// A body that breaks off on the client's side after its 200 is a client
// error, and the log learns the client's code. Wine's WinInet reads a reset as
// the body's end: the shortfall against the length tells there, in the text.
TEST_F(FailoverTest, ABodyThatBreaksOffAfterIts200IsReportedWithTheClientsCode) {
    FaultReply tooLong = FaultReply::CloseDelimited("abc");
    tooLong.headers.push_back("Content-Length: 5000000000");
    std::vector<std::pair<const char*, FaultReply>> cases = {
        {"a length too large to count, then the end", tooLong}};
#ifdef _WIN32
    if (!UnderWine())
#endif
        cases.push_back({"a reset", FaultReply::Reset("abc", 1)});
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        m_fault->Script("/m0/a.bin", reply);
        m_fault->Script("/m1/a.bin", FaultReply::Normal("abc"));
        intptr_t outcome = -1;
        const std::vector<AttemptFailure> failures =
            FailuresOf(m_fault->Root() + "m0|" + m_fault->Root() + "m1", "a.bin,3,", &outcome);
        EXPECT_EQ(outcome, 1);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].httpStatus, 200u);
        EXPECT_NE(failures[0].clientError, 0);
    }
}

// A file listed with its MD5 has its size: an answer announcing another length
// is refused at its head, before its body takes memory or disk, and the next
// mirror serves the file. Wine's WinInet, closing a request, reads on what is
// left of a body with a length for as long as the server sends it at once:
// there the answer sends its head alone.
TEST_F(FailoverTest, AnAnnouncedLengthOtherThanTheListedSizeFailsAtTheHead) {
    const std::string file(4u << 20, 'f');
    const std::string list = "a.bin," + std::to_string(file.size()) + "," + Md5HexOf(file);
    FaultReply huge = FaultReply::Endless(std::string(1 << 16, 'x'), size_t{256} << 20);
    huge.headers.push_back("Content-Length: 2000000000");
#ifdef _WIN32
    if (UnderWine()) huge = FaultReply::AnnounceOnly(2000000000);
#endif
    m_fault->Script("/m0/a.bin", huge);
    m_fault->Script("/m1/a.bin", FaultReply::Normal(file));
    intptr_t outcome = -1;
    const std::vector<AttemptFailure> failures =
        FailuresOf(m_fault->Root() + "m0|" + m_fault->Root() + "m1", list, &outcome);
    EXPECT_EQ(outcome, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].httpStatus, 200u);
    EXPECT_EQ(failures[0].text, Formatted(msg::kServerErrorFmt, 200));
    // What the connection's buffers took before the attempt let it go.
    EXPECT_LT(m_fault->BodyBytesSent("/m0/a.bin"), uint64_t{32} << 20);
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"a.bin", file}}));
}

}  // namespace
