// The scenarios every build of the program goes through.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST_F(ProgramTest, NoUpdateIniEndsAtOnceWithoutAWindow) {
    StartProgram();
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 2);
    // Silent, which also tells a program that ran from one that never started.
    EXPECT_EQ(ReadFile((m_root / "program.log").string()), "");
    EXPECT_FALSE(IniExists());
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

// A key missing, and a list rejected: each shows its box alone, then ends
// with the code of a refused update.ini, which stays.
TEST_F(ProgramTest, ARefusedUpdateIniShowsTheErrorBoxAloneThenEnds) {
    const std::string inis[] = {Ini("http://127.0.0.1:1", "a.txt,5,", nullptr),
                                Ini("http://127.0.0.1:1", "a.txt,five,", kTitle)};
    for (const std::string& ini : inis) {
        SCOPED_TRACE(ini);
        WriteIni(ini);
        StartProgram();
        const std::string box = ProgramWindow(kErrorCaption);
        ASSERT_FALSE(box.empty());
        // The box comes before the dialog's window, which is never shown.
        EXPECT_EQ(WindowsOf(m_pid), std::vector<std::string>{box});
        if (&ini == &inis[0]) SaveShot("1-missing-key-box.png");

        ASSERT_TRUE(PressKeys(box, {program::OkKey()}));
        EXPECT_EQ(ExitCode(kEndTimeoutMs), 3);
        EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    }
}

TEST_F(ProgramTest, SuccessInstallsThenWaitsForExitAndOpensLoad) {
    ASSERT_TRUE(s_nginx->WriteFile("s1/a.txt", "alpha\n"));
    ASSERT_TRUE(s_nginx->WriteFile("s1/b.dat", std::string(100000, 'b')));
    // a.txt carries its MD5 (of "alpha\n"), b.dat none.
    WriteIni(Ini(s_nginx->HttpRoot() + "s1",
                 "a.txt,6,9f9f90dbe3e5ee1218c86b8839db1995|b.dat,100000,", kTitle));
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    SaveShot("2-running.png");

    // On top, in the taskbar, centred on the screen.
    EXPECT_NE(WindowProperty(dialog, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
              std::string::npos);
    EXPECT_EQ(WindowProperty(dialog, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
    if (program::MarksDialogType()) {
        EXPECT_NE(WindowProperty(dialog, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
                  std::string::npos);
    }
    WindowGeometry geometry;
    ASSERT_TRUE(GetWindowGeometry(dialog, &geometry));
    EXPECT_NEAR(geometry.x + geometry.width / 2, 512, 30);
    EXPECT_NEAR(geometry.y + geometry.height / 2, 384, 40);

    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_EQ(ReadFile(AppFile("b.dat")), std::string(100000, 'b'));

    // Enter, Escape, Alt+F4 and the window manager's close request change nothing.
    ASSERT_TRUE(PressKeys(dialog, {"Return", "Escape", "alt+F4"}));
    ASSERT_TRUE(RunTool({"/usr/bin/wmctrl", "-i", "-c", dialog}, 5000));
    LetItDraw();
    EXPECT_TRUE(StillRunning());
    EXPECT_EQ(WindowsOf(m_pid), std::vector<std::string>{dialog});
    SaveShot("3-succeeded.png");
    EXPECT_FALSE(Launched());

    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

TEST_F(ProgramTest, FailureShowsTheErrorBoxThenEnds) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::Normal("missing", 404));
    WriteIni(Ini(fault->Root() + "f", "a.txt,7,", kTitle));
    StartProgram();
    const std::string box = ProgramWindow(kErrorCaption);
    ASSERT_FALSE(box.empty());
    // update.ini goes before the box.
    EXPECT_FALSE(IniExists());
    SaveShot("4-failure-box.png");

    ASSERT_TRUE(PressKeys(box, {program::OkKey()}));
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 1);
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    EXPECT_FALSE(Launched());
}

TEST_F(ProgramTest, ExitDuringTheRunAnsweredNoLetsTheRunFinish) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    // Dripped over about two seconds, so the run is still going when Exit is clicked.
    fault->Script("/f/a.txt", FaultReply::Drip(std::string(40, 'a'), 2, 100));
    WriteIni(Ini(fault->Root() + "f", "a.txt,40,", kTitle));
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());

    ClickExit(dialog);
    const std::string question = ProgramWindow(kNoticeCaption);
    ASSERT_FALSE(question.empty());
    SaveShot("5-exit-question.png");
    ASSERT_TRUE(PressKeys(question, {"alt+n"}));

    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_TRUE(StillRunning());
    EXPECT_EQ(ReadFile(AppFile("a.txt")), std::string(40, 'a'));
    // Enter and Escape stay ignored, also after a click on Exit.
    ASSERT_TRUE(PressKeys(dialog, {"Return", "Escape"}));
    LetItDraw();
    EXPECT_TRUE(StillRunning());
    EXPECT_EQ(WindowsOf(m_pid), std::vector<std::string>{dialog});
    EXPECT_FALSE(Launched());
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

TEST_F(ProgramTest, ExitDuringTheRunAnsweredYesAbandonsIt) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([&fault] { return fault->RequestCount("/f/a.txt") > 0; }, kRunTimeoutMs));

    ClickExit(dialog);
    const std::string question = ProgramWindow(kNoticeCaption);
    ASSERT_FALSE(question.empty());
    ASSERT_TRUE(PressKeys(question, {"alt+y"}));
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 4);
    EXPECT_TRUE(IniExists());
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    EXPECT_FALSE(Launched());
}

// A user name in another script: code page 936 lacks the 'ö' of the program
// directory and the 'å' of the temporary directory (which is Wine's own,
// inside its prefix, for the Windows program).
TEST_F(ProgramTest, DirectoriesOutsideCodePage936StillUpgrade) {
    UseAppDir(m_root / "bj\xc3\xb6rn");
    const fs::path tmp = m_tmpDir / "\xc3\xa5sa";
    ASSERT_TRUE(fs::create_directories(tmp));
    setenv("TMPDIR", tmp.c_str(), 1);
    ASSERT_TRUE(s_nginx->WriteFile("s8/a.txt", "alpha\n"));
    WriteIni(Ini(s_nginx->HttpRoot() + "s8", "a.txt,6,", kTitle));
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_TRUE(fs::is_empty(tmp));
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

// The publisher's side and the user's side together: a release folder,
// described by the tool's 'ini' and served as it stands, checked by 'check',
// and upgraded from by the program.
TEST_F(ProgramTest, AReleaseThePublishersToolDescribedUpgradesEndToEnd) {
    ASSERT_TRUE(s_nginx->WriteFile("s9/a.txt", "alpha\n"));
    ASSERT_TRUE(s_nginx->WriteFile("s9/sub/b.dat", std::string(100000, 'b')));
    ASSERT_TRUE(s_nginx->WriteFile("s9/\xe5\x8d\x87\xe7\xba\xa7.txt", "new\n"));
    const std::string root = s_nginx->HttpRoot() + "s9";
    const std::string log = (m_root / "publish.log").string();
    ASSERT_TRUE(RunChild(
        program::PublishCommand({"ini", "--root", root, "--load", program::LoadName(), "--title",
                                 kTitleShown, program::PublishPath(s_nginx->DocRoot() + "/s9"),
                                 "-o", program::PublishPath(AppFile("update.ini"))}),
        log, kRunTimeoutMs))
        << ReadFile(log);
    ASSERT_TRUE(
        RunChild(program::PublishCommand({"check", program::PublishPath(AppFile("update.ini"))}),
                 log, kRunTimeoutMs))
        << ReadFile(log);
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_EQ(ReadFile(AppFile("sub/b.dat")), std::string(100000, 'b'));
    EXPECT_EQ(ReadFile(AppFile("\xe5\x8d\x87\xe7\xba\xa7.txt")), "new\n");
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(kEndTimeoutMs));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

// A wrong command line: the usage is told (in a box on Windows, on standard
// error on Linux), and nothing else is done.
TEST_F(ProgramTest, AWrongCommandLineIsAUsageErrorThatTouchesNothing) {
    const std::string ini = Ini("http://127.0.0.1:1/x", "a.txt,5,", kTitle);
    WriteIni(ini);
    // The log switch without its file.
    StartProgram({}, {program::Switch("log")});
    if (program::UsageErrorShowsABox()) {
        const std::string box = ProgramWindow(kErrorCaption);
        ASSERT_FALSE(box.empty());
        SaveShot("usage-box.png");
        ASSERT_TRUE(PressKeys(box, {program::OkKey()}));
    }
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 64);
    if (!program::UsageErrorShowsABox()) {
        EXPECT_NE(ReadFile((m_root / "program.log").string()).find(program::Switch("silent")),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

// Silent runs: no window at any point, the exit code the outcome's, update.ini
// handled as in the window's mode, and "load" opened at once after success.
TEST_F(ProgramTest, SilentRunsShowNoWindowAndEndWithTheOutcomesExitCode) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::Normal("missing", 404));
    ASSERT_TRUE(s_nginx->WriteFile("s10/a.txt", "alpha\n"));
    const std::string good = Ini(s_nginx->HttpRoot() + "s10", "a.txt,6,", kTitle);
    // Both mirrors fail: one answers 404, the other refuses the connection.
    const std::string refused = "http://127.0.0.1:1/g";
    const std::string failing = Ini(fault->Root() + "f|" + refused, "a.txt,6,", kTitle);
    const std::string log = (m_root / "run.log").string();
    const std::string unwritable = (m_root / "no-such-dir" / "run.log").string();
    struct Row {
        const char* what;
        std::string ini;  // empty: none
        std::vector<std::string> args;
        int exitCode;
        bool iniKept;
    };
    const Row rows[] = {
        {"an unknown switch", good, {program::Switch("bogus")}, 64, true},
        {"no update.ini", "", {}, 2, false},
        {"a key missing", Ini(s_nginx->HttpRoot() + "s10", "a.txt,6,", nullptr), {}, 3, true},
        {"a list rejected", Ini(s_nginx->HttpRoot() + "s10", "a.txt,six,", kTitle), {}, 3, true},
        {"every mirror failing, logged",
         failing,
         {program::Switch("log"), program::PublishPath(log)},
         1,
         false},
        {"success, with the log where it cannot be written",
         good,
         {program::Switch("log"), program::PublishPath(unwritable)},
         0,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(fs::exists(AppFile("a.txt")));
        fs::remove(AppFile("update.ini"));
        if (!row.ini.empty()) WriteIni(row.ini);
        std::vector<std::string> args = {program::Switch("silent")};
        args.insert(args.end(), row.args.begin(), row.args.end());
        StartProgram({}, args);
        size_t windows = 0;
        EXPECT_EQ(ExitCodeWatchingWindows(kRunTimeoutMs, &windows), row.exitCode);
        EXPECT_EQ(windows, 0u);
        if (!row.ini.empty()) {
            EXPECT_EQ(IniExists(), row.iniKept);
        }
    }
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
    EXPECT_FALSE(fs::exists(unwritable));

    // Both mirrors' failures, each with its answer, and the outcome.
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find(fault->Root() + "f/a.txt: HTTP 404"), std::string::npos) << logged;
    EXPECT_NE(logged.find(refused + "/a.txt: client error "), std::string::npos) << logged;
    EXPECT_NE(logged.find("\xe6\xad\xa3\xe5\x9c\xa8\xe4\xb8\x8b\xe8\xbd\xbd a.txt"),
              std::string::npos)
        << "the shown texts, in UTF-8: " << logged;
    EXPECT_NE(logged.find("exit code 1: gave up"), std::string::npos) << logged;

    // A second upgrader, silent too, while a first one works in the directory.
    fault->Script("/f/b.txt", FaultReply::NeverAnswer());
    WriteIni(Ini(fault->Root() + "f", "b.txt,4,", kTitle));
    StartProgram({}, {program::Switch("silent")});
    const pid_t first = m_pid;
    ASSERT_TRUE(WaitFor([&] { return fault->RequestCount("/f/b.txt") > 0; }, kRunTimeoutMs));
    StartProgram({}, {program::Switch("silent")});
    size_t windows = 0;
    EXPECT_EQ(ExitCodeWatchingWindows(kEndTimeoutMs, &windows), 5);
    EXPECT_EQ(windows + WindowsOf(first).size(), 0u);
    EXPECT_EQ(fault->RequestCount("/f/b.txt"), 1);
    m_pid = first;
}

// The files are installed when "load" cannot be opened: the run has upgraded,
// and only the log tells of the target.
TEST_F(ProgramTest, ASilentSuccessWhoseLoadCannotBeOpenedLogsItAndEndsWith0) {
    ASSERT_TRUE(s_nginx->WriteFile("s13/a.txt", "alpha\n"));
    fs::remove(AppFile(program::LoadName()));
    WriteIni(Ini(s_nginx->HttpRoot() + "s13", "a.txt,6,", kTitle));
    const std::string log = (m_root / "run.log").string();
    StartProgram({},
                 {program::Switch("silent"), program::Switch("log"), program::PublishPath(log)});
    EXPECT_EQ(ExitCode(kRunTimeoutMs), 0);
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("cannot open load: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("exit code 0: upgraded"), std::string::npos) << logged;
}

}  // namespace
