// Stopping a run: teardown or a further Start ends a worker blocked on the
// network at once and silently, and lets an installation that has begun finish.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "download/downloader.h"
#include "download/notifications.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/event_limit.h"
#include "support/fault_server.h"

namespace {

using namespace std::chrono_literals;

// A teardown that does not return would hang the suite: give up loudly instead.
void DestroyWithin(std::unique_ptr<CDownloader>& job, std::chrono::seconds limit) {
    // The reset runs on another thread so that this one can keep the time. On a time-out the
    // function aborts instead of returning, because the destructor of a future from std::async
    // waits for its task and would hang here as well.
    std::future<void> done = std::async(std::launch::async, [&job] { job.reset(); });
    if (done.wait_for(limit) == std::future_status::ready) return;
    std::fprintf(stderr, "the worker did not end within %lld s\n",
                 static_cast<long long>(limit.count()));
    std::abort();
}

// Asks the server every 10 ms whether the path has been requested, and gives up with false after
// kEventLimit. Tests call it before a stop so that the worker has reached the network by then.
bool WaitForRequest(const FaultServer& server, const std::string& path) {
    const auto giveUpAt = std::chrono::steady_clock::now() + kEventLimit;
    while (server.RequestCount(path) == 0) {
        if (std::chrono::steady_clock::now() > giveUpAt) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Looks through the whole history, so a later notice of another kind cannot hide a position
// already reached.
bool PositionAbove1(const std::vector<Notice>& notices) {
    for (const Notice& notice : notices) {
        if (notice.name == kMsgProcess && notice.value > 1) return true;
    }
    return false;
}

class StopTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_fault = FaultServer::Start();
        ASSERT_NE(m_fault, nullptr);
        m_job = std::make_unique<CDownloader>();
        UseTestPace(m_job->m_options);
    }

    bool Start(const std::string& list, RecordingReceiver& receiver) {
        // List entries are resolved below m0, so a.bin in the list is scripted and counted as
        // /m0/a.bin.
        const std::string root = m_fault->Root() + "m0";
        return m_job->Start(root.c_str(), list.c_str(), AppDir().c_str(), receiver.Target());
    }

    // The stopped run's directory with what it held: the run leaves its files,
    // and beside the directory the mark by which the next start knows it as ours.
    std::map<std::string, std::string> LeftInTemp() const {
        std::map<std::string, std::string> left = FilesBelow(TempDir());
        size_t marks = 0;
        for (auto file = left.begin(); file != left.end();) {
            // Keys are paths relative to the temp directory. One without a separator lies directly
            // in it and is the mark; the run's own files carry their directory's name in front.
            const bool mark = file->first.find_first_of("/\\") == std::string::npos;
            marks += mark;
            file = mark ? left.erase(file) : std::next(file);
        }
        EXPECT_EQ(marks, 1u);
        return left;
    }

    // Members are destroyed in reverse order: the job first, then the receiver it posts to and the
    // server it reads from. Keep m_job last.
    std::unique_ptr<FaultServer> m_fault;
    RecordingReceiver m_receiver;
    std::unique_ptr<CDownloader> m_job;
};

TEST_F(StopTest, TeardownEndsAWorkerWaitingForHeaders) {
    m_fault->Script("/m0/a.bin", FaultReply::NeverAnswer());
    ASSERT_TRUE(Start("a.bin,3,", m_receiver));
    ASSERT_TRUE(WaitForRequest(*m_fault, "/m0/a.bin"));
    DestroyWithin(m_job, 10s);
    EXPECT_FALSE(HasFinish(m_receiver.Notices()));
    const std::map<std::string, std::string> left = LeftInTemp();
    // The run's file is there although no header has arrived, so it is created before the reply.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::filesystem::path(left.begin()->first).filename(), "a.bin");
}

TEST_F(StopTest, TeardownEndsAWorkerReadingASlowBody) {
    m_fault->Script("/m0/a.bin", FaultReply::Drip(std::string(1000, 'x'), 10, 50));
    ASSERT_TRUE(Start("a.bin,1000,", m_receiver));
    ASSERT_TRUE(m_receiver.WaitUntil(PositionAbove1));
    DestroyWithin(m_job, 10s);
    const std::vector<Notice> notices = m_receiver.Notices();
    EXPECT_FALSE(HasFinish(notices));
    EXPECT_NE(notices.back().name, kMsgStatus) << "no text after the transfer began";
    EXPECT_EQ(LeftInTemp().size(), 1u);
    EXPECT_TRUE(FilesBelow(AppDir()).empty());
}

TEST_F(StopTest, AStopAfterTheLockLetsTheInstallationFinish) {
    if (!NotifySink::kOnPostingThread) {
        GTEST_SKIP() << "the stop must come at the very post, which only a receiver on the "
                        "posting thread can do";
    }
    const std::string first(16 << 20, 'f');
    // Two files, so an installation cut off by the stop would show as a missing or short second
    // one.
    const std::string second(16 << 20, 's');
    m_fault->Script("/m0/a.bin", FaultReply::Normal(first));
    m_fault->Script("/m0/b.bin", FaultReply::Normal(second));
    // Stopped the moment the installation is announced, as a teardown then would.
    CDownloader* job = m_job.get();
    RecordingReceiver receiver([job](const Notice& notice) {
        // Runs inside the worker's own post of Lock, so the stop is requested before the worker
        // can go on. The raw pointer stays valid because the job is not reset until Join has
        // returned.
        if (notice.name == kMsgLock) job->m_hThread->Stop().RequestStop();
    });
    ASSERT_TRUE(Start("a.bin,1,|b.bin,1,", receiver));
    ASSERT_TRUE(receiver.WaitUntil([](const std::vector<Notice>& notices) {
        return !notices.empty() && notices.back().name == kMsgLock;
    }));
    // Join waits for the installation to end, so the directories are read in their final state.
    EXPECT_EQ(m_job->m_hThread->Join(), 0u);
    DestroyWithin(m_job, 10s);
    const std::vector<Notice> notices = receiver.Notices();
    EXPECT_EQ(notices.back().name, kMsgLock) << "nothing is posted after the stop";
    const std::map<std::string, std::string> installed = FilesBelow(AppDir());
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_TRUE(installed.at("a.bin") == first);
    EXPECT_TRUE(installed.at("b.bin") == second);
    // A finished installation clears the temp directory, mark included, unlike the runs that stop
    // before the Lock.
    EXPECT_TRUE(EntriesIn(TempDir()).empty());
}

TEST_F(StopTest, AStopBeforeTheLockInstallsNothing) {
    if (!NotifySink::kOnPostingThread) {
        GTEST_SKIP() << "the stop must come at the very post, which only a receiver on the "
                        "posting thread can do";
    }
    m_fault->Script("/m0/a.bin", FaultReply::Normal("aaa"));
    // Stopped as the last file's transfer completes: the run has not yet
    // decided to install.
    CDownloader* job = m_job.get();
    RecordingReceiver receiver([job](const Notice& notice) {
        if (notice.name == kMsgProcess && notice.value == 100) job->m_hThread->Stop().RequestStop();
    });
    ASSERT_TRUE(Start("a.bin,3,", receiver));
    EXPECT_EQ(m_job->m_hThread->Join(), 0u);
    DestroyWithin(m_job, 10s);
    const std::vector<Notice> notices = receiver.Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().name, kMsgProcess) << "no Lock and no Finish after the stop";
    EXPECT_TRUE(FilesBelow(AppDir()).empty());
    // The transferred file stays behind in temp, since nothing moved it to the application
    // directory.
    EXPECT_EQ(LeftInTemp().size(), 1u);
}

TEST_F(StopTest, AFurtherStartStopsTheEarlierWorkerFirst) {
    m_fault->Script("/m0/a.bin", FaultReply::NeverAnswer());
    m_fault->Script("/m0/b.bin", FaultReply::Normal("bbb"));
    RecordingReceiver second;
    ASSERT_TRUE(Start("a.bin,3,", m_receiver));
    ASSERT_TRUE(WaitForRequest(*m_fault, "/m0/a.bin"));
    // The first request is never answered, so this Start returns in time only if it ends the first
    // worker rather than waiting for its reply.
    ASSERT_TRUE(Start("b.bin,3,", second));
    intptr_t outcome = -1;
    ASSERT_TRUE(second.WaitForFinish(&outcome));
    EXPECT_EQ(outcome, 1);
    EXPECT_FALSE(HasFinish(m_receiver.Notices()));
    EXPECT_EQ(FilesBelow(AppDir()), (std::map<std::string, std::string>{{"b.bin", "bbb"}}));
    // The local receiver is destroyed before the fixture's job, so the job has to go first, here.
    DestroyWithin(m_job, 10s);
}

}  // namespace
