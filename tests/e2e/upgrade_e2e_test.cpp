// The real program, as a host application starts it: copied into a program
// directory of its own beside an update.ini, on an X server with openbox,
// downloading from nginx or the fault server on loopback, with the real
// one-second pacing. The tests look, type and click from outside, like a user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/nginx_server.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4";  // the caption in code page 936
constexpr char kTitleShown[] = "升级测试";
constexpr char kErrorCaption[] = "错误";
constexpr char kNoticeCaption[] = "提示";
constexpr int kWindowTimeoutMs = 20000;
constexpr int kRunTimeoutMs = 40000;

std::string Ini(const std::string& root, const std::string& list, const char* title) {
    std::string text = "[UPDATE]\r\nroot=" + root + "\r\nlist=" + list + "\r\nload=go.sh\r\n";
    if (title) text += std::string("title=") + title + "\r\n";
    return text;
}

std::string ArtifactPath(const std::string& name) {
    return std::string(UPGRADE_E2E_ARTIFACTS) + "/" + name;
}

// Lets the window draw what it was just told, before a screenshot.
void LetItDraw() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_x = XvfbServer::Start(&s_error);
        if (s_x) s_wm = WindowManager::Start(&s_error);
        if (s_wm) s_nginx = NginxServer::Start(&s_error);
        // The message boxes' buttons are then labelled, and pressed, in English.
        setenv("LC_ALL", "C.UTF-8", 1);
    }

    static void TearDownTestSuite() {
        s_nginx.reset();
        s_wm.reset();
        s_x.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(s_x && s_wm && s_nginx) << s_error;
        ASSERT_TRUE(m_temp.Ok());
        m_root = m_temp.Root();
        m_tmpDir = m_temp.TmpDir();
        UseAppDir(m_root / "app");
    }

    // Puts the program and its "load" target, which leaves a marker beside
    // itself when it runs, into a new program directory.
    void UseAppDir(const fs::path& dir) {
        m_appDir = dir;
        ASSERT_TRUE(fs::create_directories(m_appDir));
        fs::copy_file(UPGRADE_BINARY, AppFile("upgrade"));
        WriteScript(AppFile("go.sh"), "echo launched > \"$(dirname \"$0\")/launched\"\n");
    }

    // Stops the program before its directory goes with m_temp.
    void TearDown() override {
        if (m_pid > 0) StopProcessGroup(m_pid);
    }

    std::string AppFile(const std::string& name) const { return (m_appDir / name).string(); }
    bool IniExists() const { return fs::exists(AppFile("update.ini")); }
    void WriteIni(const std::string& text) const { WriteFile(AppFile("update.ini"), text); }

    // `runner` (a full path and its arguments) runs the program, when given.
    void StartProgram(std::vector<std::string> runner = {}) {
        runner.push_back(AppFile("upgrade"));
        m_pid = SpawnChild(runner, (m_root / "program.log").string());
        ASSERT_GT(m_pid, 0);
    }

    // Waits for the program's end; true when it ended with exit code 0.
    bool EndsCleanly(int timeoutMs) {
        int status = 0;
        if (!WaitChild(m_pid, timeoutMs, &status)) return false;
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool StillRunning() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    std::string ProgramWindow(const std::string& name) {
        std::vector<std::string> found = FindWindows(name, kWindowTimeoutMs, m_pid);
        return found.empty() ? "" : found.front();
    }

    bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    bool Launched() const { return fs::exists(AppFile("launched")); }

    // Clicks Exit, placed in the client area as the dialog template places it.
    void ClickExit(const std::string& dialog) {
        WindowGeometry geometry;
        ASSERT_TRUE(GetWindowGeometry(dialog, &geometry));
        ASSERT_TRUE(ClickAt(geometry.x + geometry.width * 227 / 251,
                            geometry.y + geometry.height * 23 / 43));
    }

    static std::unique_ptr<XvfbServer> s_x;
    static std::unique_ptr<WindowManager> s_wm;
    static std::unique_ptr<NginxServer> s_nginx;
    static std::string s_error;

    // The test's own directory; the program's TMPDIR is inside it.
    ScopedTempRoot m_temp{"upgrade-e2e-"};
    fs::path m_root;
    fs::path m_appDir;
    fs::path m_tmpDir;
    pid_t m_pid = -1;
};

std::unique_ptr<XvfbServer> ProgramTest::s_x;
std::unique_ptr<WindowManager> ProgramTest::s_wm;
std::unique_ptr<NginxServer> ProgramTest::s_nginx;
std::string ProgramTest::s_error;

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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    const std::string log = ReadFile((m_root / "program.log").string());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    std::vector<std::string> entries = EntriesIn(m_appDir.string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"go.sh", "update.ini", "upgrade"}));
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

TEST_F(ProgramTest, NoUpdateIniEndsAtOnceWithoutAWindow) {
    StartProgram();
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_FALSE(IniExists());
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

TEST_F(ProgramTest, MissingKeyShowsTheErrorBoxAloneThenEnds) {
    WriteIni(Ini("http://127.0.0.1:1", "a.txt,5,", nullptr));
    StartProgram();
    const std::string box = ProgramWindow(kErrorCaption);
    ASSERT_FALSE(box.empty());
    // The box comes before the dialog's window, which is never shown.
    EXPECT_EQ(WindowsOf(m_pid), std::vector<std::string>{box});
    LetItDraw();
    EXPECT_TRUE(SaveScreenshot(ArtifactPath("e2e-1-missing-key-box.png")));

    ASSERT_TRUE(PressKeys(box, {"alt+o"}));
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_TRUE(IniExists());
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
    LetItDraw();
    EXPECT_TRUE(SaveScreenshot(ArtifactPath("e2e-2-running.png")));

    // On top, a dialog, in the taskbar, centred on the screen.
    EXPECT_NE(WindowProperty(dialog, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
              std::string::npos);
    EXPECT_EQ(WindowProperty(dialog, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
    EXPECT_NE(WindowProperty(dialog, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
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
    EXPECT_TRUE(SaveScreenshot(ArtifactPath("e2e-3-succeeded.png")));
    EXPECT_FALSE(Launched());

    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, 10000));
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
    LetItDraw();
    EXPECT_TRUE(SaveScreenshot(ArtifactPath("e2e-4-failure-box.png")));

    ASSERT_TRUE(PressKeys(box, {"alt+o"}));
    EXPECT_TRUE(EndsCleanly(10000));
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
    LetItDraw();
    EXPECT_TRUE(SaveScreenshot(ArtifactPath("e2e-5-exit-question.png")));
    ASSERT_TRUE(PressKeys(question, {"alt+n"}));

    ASSERT_TRUE(WaitFor([this] { return !IniExists(); }, kRunTimeoutMs));
    EXPECT_TRUE(StillRunning());
    EXPECT_EQ(ReadFile(AppFile("a.txt")), std::string(40, 'a'));
    ClickExit(dialog);
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, 10000));
}

TEST_F(ProgramTest, ExitDuringTheRunAnsweredYesAbandonsIt) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
    StartProgram();
    const std::string dialog = ProgramWindow(kTitleShown);
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitFor([&fault] { return fault->RequestCount("/f/a.txt") > 0; }, 10000));

    ClickExit(dialog);
    const std::string question = ProgramWindow(kNoticeCaption);
    ASSERT_FALSE(question.empty());
    ASSERT_TRUE(PressKeys(question, {"alt+y"}));
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_TRUE(IniExists());
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    EXPECT_FALSE(Launched());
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
        EXPECT_TRUE(EndsCleanly(10000));
        EXPECT_TRUE(IniExists());
        EXPECT_FALSE(fs::exists(AppFile("a.txt")));
    }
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
    EXPECT_TRUE(EndsCleanly(10000));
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
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_FALSE(fs::exists(AppFile("a.txt")));
}

// A user name in another script: code page 936 lacks the 'ö' of the program
// directory and the 'å' of the temporary directory.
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
    EXPECT_TRUE(EndsCleanly(10000));
    EXPECT_TRUE(WaitFor([this] { return Launched(); }, 10000));
}

}  // namespace
