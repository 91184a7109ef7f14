// What the dialog tells the log beyond the status line, and the outcome of
// runs whose end the user does not see.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/resource.h"
#include "app/run_log.h"
#include "app_fixture.h"
#include "download/notifications.h"
#include "platform/text_encoding.h"
#include "util/messages.h"

namespace {

constexpr char kLoad[] = "go.sh";

class DialogLogTest : public AppDirTest {
  protected:
    void SetUp() override {
        AppDirTest::SetUp();
        // Refuses connections: the real worker fails in the background,
        // unheard, while the test plays the notifications itself.
        WriteIni(IniText("http://127.0.0.1:1", "a.txt,5,", kLoad, "t"));
    }

    std::string LogPath() const { return AppDir() + "run.log"; }
    std::string Logged() const { return ReadFile(LogPath()); }
};

TEST_F(DialogLogTest, TheExitQuestionIsLogged) {
    RunLog log(LogPath());
    TestUpgradeDlg dlg(ModulePath());
    dlg.m_pLog = &log;
    dlg.View().script.push_back(
        [](ViewEvents& events) { events.WindowProc(kWmCommand, IDC_UPGRADE_EXIT, 0); });
    dlg.View().onBox = [](size_t, ViewEvents&) { return MessageBoxAnswer::kNo; };
    dlg.DoModal();
    ASSERT_EQ(dlg.View().boxes.size(), 1u);
    EXPECT_NE(Logged().find(Cp936ToUtf8(msg::kConfirmExit)), std::string::npos) << Logged();
}

// The files are installed: a "load" that does not open is told in the log,
// and the run has still upgraded.
TEST_F(DialogLogTest, ASilentSuccessWhoseLoadCannotBeOpenedLogsItAndUpgraded) {
    RunLog log(LogPath());
    TestUpgradeDlg dlg(ModulePath());
    dlg.m_pLog = &log;
    dlg.m_bSilent = true;
    dlg.openSucceeds = false;
    dlg.View().script.push_back([](ViewEvents& events) { Notify(events, kMsgFinish, 1); });
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(dlg.opened, std::vector<std::string>{AppDir() + kLoad});
    EXPECT_EQ(dlg.m_outcome, RunOutcome::kUpgraded);
    EXPECT_NE(Logged().find("cannot open load: " + AppDir() + kLoad + "\n"), std::string::npos)
        << Logged();
}

// A failed run gives up, and update.ini goes; one whose update.ini cannot be
// deleted (a directory that takes no change) did nothing, and update.ini stays.
TEST_F(DialogLogTest, AFailedRunWhoseUpdateIniStaysEndsAsNothingDone) {
    for (const bool deletable : {true, false}) {
        SCOPED_TRACE(deletable ? "update.ini deleted" : "update.ini cannot be deleted");
        WriteIni(IniText("http://127.0.0.1:1", "a.txt,5,", kLoad, "t"));
        TestUpgradeDlg dlg(ModulePath());
        dlg.m_bSilent = true;
        dlg.View().script.push_back([this, deletable](ViewEvents& events) {
            if (!deletable) {
                // Stands where update.ini stood, and no file deletion removes it.
                std::filesystem::remove(IniPath());
                std::filesystem::create_directories(IniPath() + "/held");
            }
            Notify(events, kMsgFinish, 0);
        });
        EXPECT_EQ(dlg.DoModal(), 0);
        EXPECT_EQ(dlg.m_outcome, deletable ? RunOutcome::kGaveUp : RunOutcome::kNothingToDo);
        EXPECT_EQ(IniExists(), !deletable);
    }
}

}  // namespace
