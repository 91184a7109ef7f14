// What only the Linux program is tested for: no display, termination
// signals, a second upgrader and resource limits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "held_display.h"
#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST_F(ProgramTest, NoDisplayPrintsOneLineAndTouchesNothing) {
    const std::string ini = Ini("http://127.0.0.1:1", "a.txt,5,", kTitle);
    WriteIni(ini);
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StartProgram();
    setenv("DISPLAY", display.c_str(), 1);

    int status = 0;
    ASSERT_TRUE(WaitChild(m_pid, 10000, &status));
    m_pid = -1;
    // Nothing done, and update.ini kept for a start where there is a display.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    const std::string log = ReadFile((m_root / "program.log").string());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    std::vector<std::string> entries = EntriesIn(m_appDir.string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"go.sh", "update.ini", "upgrade"}));
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

// Logout, shutdown and Ctrl+C: the run is stopped as by Exit and Yes, and the
// program ends by itself, also with a message box open.
TEST_F(ProgramTest, TerminationSignalsEndTheProgramAsAStop) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, 0}) {
        // 0 stands for SIGTERM arriving while the Exit question is open.
        SCOPED_TRACE(signal);
        WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
        const int asked = fault->RequestCount("/f/a.txt");
        StartProgram();
        const std::string dialog = ProgramWindow(kTitleShown);
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(
            WaitFor([&] { return fault->RequestCount("/f/a.txt") > asked; }, kWindowTimeoutMs));
        if (signal == 0) {
            ClickExit(dialog);
            ASSERT_FALSE(ProgramWindow(kNoticeCaption).empty());
        }
        ASSERT_EQ(kill(m_pid, signal == 0 ? SIGTERM : signal), 0);
        EXPECT_EQ(ExitCode(10000), 4);
        EXPECT_TRUE(IniExists());
        EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    }
}

// A signal while the program is still opening its display, long before its
// window, here one that never answers: the run is abandoned all the same,
// at once, and nothing is touched.
TEST_F(ProgramTest, ATerminationSignalWhileTheDisplayOpensAbandonsTheRun) {
    const std::string ini = Ini("http://127.0.0.1:1", "a.txt,5,", kTitle);
    WriteIni(ini);
    std::unique_ptr<HeldDisplay> held = HeldDisplay::Start();
    ASSERT_TRUE(held);
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", held->Name().c_str(), 1);
    StartProgram();
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(held->WaitForConnection(kWindowTimeoutMs));
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    EXPECT_EQ(ExitCode(kEndTimeoutMs), 4);
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    std::vector<std::string> entries = EntriesIn(m_appDir.string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"go.sh", "update.ini", "upgrade"}));
}

// A log that is a FIFO nobody reads is left out: the run neither waits for a
// reader nor ends otherwise than without a log.
TEST_F(ProgramTest, ALogFifoWithoutAReaderNeverHoldsTheProgramUp) {
    const std::string fifo = (m_root / "log.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StartProgram({}, {"--silent", "--log", fifo});
    const int code = ExitCode(kEndTimeoutMs);
    // A program that waits in open is let go by a reader, so that the test ends.
    if (code == -1) close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    EXPECT_EQ(code, 2);
}

TEST_F(ProgramTest, ASecondUpgraderOnTheSameDirectoryEndsAtOnce) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
    StartProgram();
    const pid_t first = m_pid;
    ASSERT_FALSE(ProgramWindow(kTitleShown).empty());
    ASSERT_TRUE(WaitFor([&fault] { return fault->RequestCount("/f/a.txt") > 0; }, 10000));
    std::vector<std::string> entries = EntriesIn(m_appDir.string());
    std::sort(entries.begin(), entries.end());

    StartProgram();
    const pid_t second = m_pid;
    EXPECT_EQ(ExitCode(10000), 5);
    EXPECT_TRUE(WindowsOf(second).empty());
    std::vector<std::string> after = EntriesIn(m_appDir.string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, entries);
    EXPECT_EQ(fault->RequestCount("/f/a.txt"), 1);

    // The lock goes with its process, however it ends.
    kill(-first, SIGKILL);
    ASSERT_TRUE(WaitChild(first, 10000, nullptr));
    StartProgram();
    EXPECT_FALSE(ProgramWindow(kTitleShown).empty());
}

TEST_F(ProgramTest, AFileSizeLimitFailsTheRunInsteadOfEndingTheProgram) {
    ASSERT_TRUE(s_nginx->WriteFile("s9/a.txt", std::string(5000, 'a')));
    WriteIni(Ini(s_nginx->HttpRoot() + "s9", "a.txt,5000,", kTitle));
    StartProgram({"/usr/bin/prlimit", "--fsize=1000"});
    const std::string box = ProgramWindow(kErrorCaption);
    ASSERT_FALSE(box.empty());
    EXPECT_FALSE(IniExists());
    ASSERT_TRUE(PressKeys(box, {"alt+o"}));
    EXPECT_EQ(ExitCode(10000), 1);
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
}

// A silent run opens no display, so it runs where there is none (a scheduled
// task); the termination signals end it as the session's end does.
TEST_F(ProgramTest, ASilentRunNeedsNoDisplayAndEndsOnATerminationSignal) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    ASSERT_TRUE(s_nginx->WriteFile("s11/a.txt", "alpha\n"));
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    WriteIni(Ini(fault->Root() + "f", "a.txt,6,", kTitle));
    StartProgram({}, {"--silent"});
    const bool asked = WaitFor([&] { return fault->RequestCount("/f/a.txt") > 0; }, 10000);
    if (asked) kill(m_pid, SIGTERM);
    EXPECT_EQ(ExitCode(10000), 4);
    EXPECT_TRUE(IniExists());

    WriteIni(Ini(s_nginx->HttpRoot() + "s11", "a.txt,6,", kTitle));
    StartProgram({}, {"--silent"});
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(asked);
    EXPECT_EQ(ExitCode(kRunTimeoutMs), 0);
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, kEndTimeoutMs));
}

}  // namespace
