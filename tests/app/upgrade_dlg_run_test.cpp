// The dialog over a real worker, against the fault server on loopback: what
// a whole run shows, leaves behind and hands to the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/resource.h"
#include "app_fixture.h"
#include "download/notifications.h"
#include "platform/stop_signal.h"
#include "support/fault_server.h"
#include "util/messages.h"

namespace {

constexpr char kLoad[] = "go.sh";

class RunTest : public AppDirTest {
  protected:
    void SetUp() override {
        AppDirTest::SetUp();
        m_server = FaultServer::Start();
        ASSERT_TRUE(m_server);
    }

    std::string Root() const { return m_server->Root() + "files"; }

    // A dialog that runs with short pauses, and whose first step delivers the
    // worker's posts until the run has ended.
    std::unique_ptr<TestUpgradeDlg> DialogPumpingToTheEnd() {
        auto dlg = std::make_unique<TestUpgradeDlg>(ModulePath());
        dlg->m_downloader.m_options.pauseMs = 0;
        TestUpgradeDlg* raw = dlg.get();
        dlg->View().script.push_back([raw](ViewEvents& events) {
            EXPECT_TRUE(
                raw->View().Pump(events, [raw] { return raw->m_bFinished || raw->View().ended; }));
        });
        return dlg;
    }

    std::unique_ptr<FaultServer> m_server;
};

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(RunTest, SuccessInstallsDeletesIniAndWaitsForExit) {
    m_server->Script("/files/a.txt", FaultReply::Normal("alpha"));
    m_server->Script("/files/b.dat", FaultReply::Normal(std::string(300000, 'b')));
    WriteIni(IniText(Root().c_str(), "a.txt,5,|b.dat,300000,", kLoad, "t"));
    std::unique_ptr<TestUpgradeDlg> dlg = DialogPumpingToTheEnd();
    RecordingView& view = dlg->View();
    // The dialog stays open at the end of the run, until Exit.
    bool openAtTheEnd = false;
    view.script.push_back([&](ViewEvents&) {
        openAtTheEnd = !view.ended && dlg->opened.empty() && view.boxes.empty();
    });
    view.script.push_back(
        [](ViewEvents& events) { events.WindowProc(kWmCommand, IDC_UPGRADE_EXIT, 0); });

    EXPECT_EQ(dlg->DoModal(), 0);

    EXPECT_TRUE(openAtTheEnd);
    // Exit after success asks nothing and hands over.
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(dlg->opened, std::vector<std::string>{AppDir() + kLoad});
    EXPECT_EQ(ReadFile(AppDir() + "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(AppDir() + "b.dat"), std::string(300000, 'b'));
    EXPECT_FALSE(IniExists());
    EXPECT_EQ(view.status, msg::kSucceeded);
    EXPECT_TRUE(Contains(view.statusHistory, std::string(msg::kInstalling)));
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.back(), 100);
    // Locked for the installation, unlocked at the end.
    EXPECT_EQ(view.exitHistory, (std::vector<bool>{false, true}));
}

TEST_F(RunTest, FailureShowsItsTextThenTheBoxAndEnds) {
    m_server->Script("/files/a.txt", FaultReply::Normal("gone", 404));
    WriteIni(IniText(Root().c_str(), "a.txt,4,", kLoad, "t"));
    std::unique_ptr<TestUpgradeDlg> dlg = DialogPumpingToTheEnd();
    RecordingView& view = dlg->View();
    std::string statusUnderBox;
    view.onBox = [&view, &statusUnderBox](size_t, ViewEvents&) {
        statusUnderBox = view.status;
        return MessageBoxAnswer::kOk;
    };

    EXPECT_EQ(dlg->DoModal(), 0);

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, msg::kUpgradeFailed);
    char expected[64];
    std::snprintf(expected, sizeof expected, msg::kServerErrorFmt, 404);
    EXPECT_EQ(statusUnderBox, expected);
    EXPECT_FALSE(IniExists());
    EXPECT_FALSE(std::filesystem::exists(AppDir() + "a.txt"));
    EXPECT_TRUE(dlg->opened.empty());
}

// Exit and Yes while the worker waits on a server that never answers: the
// dialog ends, and destroying it stops the worker, which sends nothing more.
TEST_F(RunTest, ExitYesDuringTheRunStopsTheWorker) {
    m_server->Script("/files/a.txt", FaultReply::NeverAnswer());
    WriteIni(IniText(Root().c_str(), "a.txt,4,", kLoad, "t"));
    auto dlg = std::make_unique<TestUpgradeDlg>(ModulePath());
    dlg->m_downloader.m_options.pauseMs = 0;
    RecordingView& view = dlg->View();
    view.script = {[&view](ViewEvents& events) {
                       // The worker is on its way once the server has seen its request.
                       EXPECT_TRUE(view.Pump(events, [&view] {
                           return !view.statusHistory.empty() && !view.progress.empty();
                       }));
                   },
                   [](ViewEvents& events) { events.WindowProc(kWmCommand, IDC_UPGRADE_EXIT, 0); }};

    EXPECT_EQ(dlg->DoModal(), 0);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, msg::kConfirmExit);

    dlg.reset();
    EXPECT_TRUE(IniExists());
    EXPECT_FALSE(std::filesystem::exists(AppDir() + "a.txt"));
}

// The system may end the process as soon as the session's end has been
// handled: an installation that has begun is complete by then. Here the
// installation goes on only once the worker has been asked to stop.
TEST_F(RunTest, TheSessionsEndReturnsOnlyOnceABegunInstallationIsComplete) {
    m_server->Script("/files/a.txt", FaultReply::Normal("alpha"));
    m_server->Script("/files/b.txt", FaultReply::Normal("beta"));
    WriteIni(IniText(Root().c_str(), "a.txt,5,|b.txt,4,", kLoad, "t"));
    auto dlg = std::make_unique<TestUpgradeDlg>(ModulePath());
    CDownloader& downloader = dlg->m_downloader;
    downloader.m_options.pauseMs = 0;
    downloader.m_options.installStep = [&downloader](uint32_t step) {
        if (step == 0) downloader.m_hThread->Stop().SleepFor(30000);
        return true;
    };
    RecordingView& view = dlg->View();
    std::string installedOnReturn;
    view.script = {[&](ViewEvents& events) {
        ASSERT_TRUE(view.Pump(events, [&view] { return !view.exitEnabled; }));
        events.WindowProc(kWmEndSession, 0, 0);
        installedOnReturn = ReadFile(AppDir() + "a.txt") + ReadFile(AppDir() + "b.txt");
    }};

    EXPECT_EQ(dlg->DoModal(), 0);
    EXPECT_EQ(installedOnReturn, "alphabeta");
    EXPECT_EQ(dlg->m_outcome, RunOutcome::kAbandoned);
    EXPECT_TRUE(view.boxes.empty());
}

// Silent: no box at any point, and after success "load" is opened at once.
TEST_F(RunTest, ASilentRunAsksNobodyAndHandsOverAtOnce) {
    m_server->Script("/files/a.txt", FaultReply::Normal("alpha"));
    m_server->Script("/files/gone.txt", FaultReply::Normal("gone", 404));
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        WriteIni(IniText(Root().c_str(), succeeds ? "a.txt,5," : "gone.txt,4,", kLoad, "t"));
        std::unique_ptr<TestUpgradeDlg> dlg = DialogPumpingToTheEnd();
        dlg->m_bSilent = true;

        EXPECT_EQ(dlg->DoModal(), 0);

        EXPECT_TRUE(dlg->View().ended);
        EXPECT_TRUE(dlg->View().boxes.empty());
        EXPECT_FALSE(IniExists());
        EXPECT_EQ(dlg->m_outcome, succeeds ? RunOutcome::kUpgraded : RunOutcome::kGaveUp);
        EXPECT_EQ(dlg->opened.size(), succeeds ? 1u : 0u);
    }
}

}  // namespace
