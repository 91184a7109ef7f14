// The Windows program, upgrade.exe, in the shared scenarios: run by Wine in
// a prefix of the suite's own, under an English locale (the program crosses
// into Windows through the wide functions only, so its texts must come out
// right whatever the system's code page), with the dialog's and the system's
// fonts substituted by an installed CJK font so that the Chinese renders.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/event_limit.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"
#include "support/test_files.h"
#include "x_session.h"

namespace program {

constexpr char kWine[] = UPGRADE_WINE;

namespace {

constexpr char kWineServer[] = UPGRADE_WINESERVER;
constexpr char kFontsKey[] = "HKCU\\Software\\Wine\\Fonts\\Replacements";
constexpr char kCjkFont[] = "WenQuanYi Micro Hei";
// The dialog's font, and the one Wine draws captions and message boxes with.
const char* const kSubstituted[] = {"MS Shell Dlg", "MS Shell Dlg 2", "Tahoma"};
// Creating a prefix runs Wine's whole set-up: minutes on a busy machine.
constexpr int kPrefixTimeoutMs = 300000;

// docs/publishing.md's patch by hand; -c: the delta to standard output.
constexpr char kPatchByHand[] =
    "xdelta3 -e -9 -S none -A= -D -c -s \"$1\" \"$2\" | gzip -9n > \"$3\"";
constexpr int kPatchTimeoutMs = 120000;

std::string LogPath() { return std::string(UPGRADE_E2E_ARTIFACTS) + "/wine-setup.log"; }

// Wine keeps its server's socket in TMPDIR, which each test points into a
// directory of its own: every Wine process gets the suite's, so that one
// server serves the prefix.
std::string g_wineTmpDir;

// The process that holds Wine's desktop up for the suite.
pid_t g_desktopHolder = -1;

}  // namespace

std::vector<std::string> WineCommand(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env", "TMPDIR=" + g_wineTmpDir};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

namespace {

// Starts tests/support/hold_desktop.exe, and waits until Wine's desktop is up:
// the scenarios' first window then does not wait for the desktop to start.
bool HoldDesktop(std::string* error) {
    const std::string log = std::string(UPGRADE_E2E_ARTIFACTS) + "/hold-desktop.log";
    std::remove(log.c_str());
    g_desktopHolder = SpawnChild(WineCommand({kWine, UPGRADE_HOLD_DESKTOP_EXE}), log);
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (ReadFile(log).find("desktop ready") == std::string::npos) {
        if (g_desktopHolder < 0 || std::chrono::steady_clock::now() > limit ||
            WaitChild(g_desktopHolder, 0, nullptr)) {
            *error = "Wine's desktop did not come up; see " + log;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace

bool SetUpSuite(std::string* error) {
    const char* given = std::getenv("WINEPREFIX");
    if (!given || !*given) setenv("WINEPREFIX", UPGRADE_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    // An English system (code page 1252) whose X windows carry UTF-8 names:
    // Wine names them in the locale's encoding, and the X tools read them so.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    const char* tmpDir = std::getenv("TMPDIR");
    g_wineTmpDir = tmpDir && *tmpDir ? tmpDir : "/tmp";
    for (const char* font : kSubstituted) {
        if (!RunChild(WineCommand({kWine, "reg", "add", kFontsKey, "/v", font, "/t", "REG_SZ", "/d",
                                   kCjkFont, "/f"}),
                      LogPath(), kPrefixTimeoutMs)) {
            *error = std::string("cannot set the font substitution in the Wine prefix; see ") +
                     LogPath();
            return false;
        }
    }
    // Wine's exit code proves nothing: read the setting back.
    std::string out;
    if (!RunTool(WineCommand({kWine, "reg", "query", kFontsKey, "/v", "MS Shell Dlg"}),
                 kPrefixTimeoutMs, &out) ||
        out.find(kCjkFont) == std::string::npos) {
        *error = "the Wine prefix does not hold the font substitution: " + out;
        return false;
    }
    // The system's code page must not be the texts' own, or narrow calls would pass unseen.
    if (!RunTool(
            WineCommand({kWine, "reg", "query",
                         "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage", "/v", "ACP"}),
            kPrefixTimeoutMs, &out) ||
        out.find("REG_SZ") == std::string::npos || out.find("936") != std::string::npos) {
        *error = "Wine's system code page is not a non-Chinese one: " + out;
        return false;
    }
    return HoldDesktop(error);
}

void TearDownSuite() {
    RunChild(WineCommand({kWineServer, "-k"}), LogPath(), 30000);
    if (g_desktopHolder > 0) StopProcessGroup(g_desktopHolder);
    g_desktopHolder = -1;
}

std::string FileName() { return "upgrade.exe"; }
std::string BuiltFile() { return UPGRADE_EXE; }
std::vector<std::string> Command(const std::string& path) { return WineCommand({kWine, path}); }
std::vector<std::string> PublishCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command{kWine, UPGRADE_PUBLISH_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return WineCommand(command);
}
// Wine's drive Z: is this machine's root.
std::string PublishPath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}
// The Windows tool makes its patches with an xdelta3.exe, which Wine does not
// have: they are made on this machine by hand, as a publisher without the tool does.
bool MakePatches(const std::string& newDir, const std::string& oldDir, const std::string& logPath) {
    namespace fs = std::filesystem;
    for (const std::string& name : EntriesIn(newDir)) {
        const fs::path newFile = fs::path(newDir) / name;
        const fs::path oldFile = fs::path(oldDir) / name;
        if (!fs::is_regular_file(newFile) || !fs::is_regular_file(oldFile)) continue;
        const std::string newContent = ReadFile(newFile.string());
        const std::string oldContent = ReadFile(oldFile.string());
        if (newContent == oldContent) continue;
        const fs::path folder = fs::path(newDir) / "upgrade-patches" / LowerMd5HexOf(newContent);
        fs::create_directories(folder);
        if (!RunChild({"/bin/bash", "-o", "pipefail", "-c", kPatchByHand, "bash", oldFile.string(),
                       newFile.string(), (folder / LowerMd5HexOf(oldContent)).string()},
                      logPath, kPatchTimeoutMs)) {
            return false;
        }
    }
    return true;
}
std::string LoadName() { return "go.cmd"; }
bool WriteLoad(const std::string& path) {
    return WriteFile(path, "@echo launched> \"%~dp0launched\"\r\n");
}
std::string Switch(const std::string& name) { return "/" + name; }
bool UsageErrorShowsABox() { return true; }
std::string OkKey() { return "Return"; }
// Wine tells the window manager a dialog's type only for owned windows.
bool MarksDialogType() { return false; }
// Wine shows a Unix link to a file as that file, as a hard link would be, and
// a link to a folder as a reparse point that neither DeleteFileW nor
// RemoveDirectoryW removes.
bool SeesLinksAsLinks() { return false; }
std::string ShotPrefix() { return "wine-"; }

}  // namespace program

namespace {

// Logout and shutdown: the run is stopped as by Exit and Yes, and the program
// ends by itself, also with the Exit question open, and in a silent run,
// whose window is never shown.
TEST_F(ProgramTest, TheSessionsEndEndsTheProgramAsAStop) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    enum class Mode { kWindow, kQuestionOpen, kSilent };
    for (const Mode mode : {Mode::kWindow, Mode::kQuestionOpen, Mode::kSilent}) {
        SCOPED_TRACE(static_cast<int>(mode));
        WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
        const int asked = fault->RequestCount("/f/a.txt");
        const bool silent = mode == Mode::kSilent;
        StartProgram({}, silent ? std::vector<std::string>{"/silent"} : std::vector<std::string>{});
        const std::string dialog = silent ? "" : ProgramWindow(kTitleShown);
        ASSERT_TRUE(silent || !dialog.empty());
        ASSERT_TRUE(
            WaitFor([&] { return fault->RequestCount("/f/a.txt") > asked; }, kRunTimeoutMs));
        if (mode == Mode::kQuestionOpen) {
            ClickExit(dialog);
            ASSERT_FALSE(ProgramWindow(kNoticeCaption).empty());
        }
        std::string answer;
        // The silent run's window has no caption: it is found by its class.
        const std::string window = silent ? "class:UpgradeSilentRun" : kTitleShown;
        ASSERT_TRUE(RunTool(program::WineCommand({program::kWine, UPGRADE_END_SESSION_EXE, window}),
                            kEndTimeoutMs, &answer));
        EXPECT_EQ(answer.substr(0, 7), "allowed") << answer;
        EXPECT_EQ(ExitCode(kEndTimeoutMs), 4);
        EXPECT_TRUE(IniExists());
        EXPECT_FALSE(std::filesystem::exists(AppFile("a.txt")));
    }
}

}  // namespace

namespace {

// A session's end that another program cancels after the query leaves the run
// alone: the query is answered, and nothing is abandoned until the end comes.
TEST_F(ProgramTest, ASessionsEndCancelledAfterTheQueryLetsTheRunFinish) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::Drip("abcd", 1, 1500));
    WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
    StartProgram();
    ASSERT_FALSE(ProgramWindow(kTitleShown).empty());
    ASSERT_TRUE(WaitFor([&] { return fault->RequestCount("/f/a.txt") == 1; }, kRunTimeoutMs));
    std::string answer;
    ASSERT_TRUE(RunTool(
        program::WineCommand({program::kWine, UPGRADE_END_SESSION_EXE, kTitleShown, "cancelled"}),
        kEndTimeoutMs, &answer));
    EXPECT_EQ(answer.substr(0, 7), "allowed") << answer;
    // Installed, and the run's end taken in: update.ini goes, the program waits for Exit.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(AppFile("a.txt")) == "abcd" && !IniExists(); },
                        kRunTimeoutMs));
    EXPECT_TRUE(StillRunning());
}

// A second upgrader in the directory ends at once, without a window or a
// request, even under a Wine server of its own (started for another TMPDIR),
// which knows nothing of the handles and named objects of the first's server.
TEST_F(ProgramTest, ASecondUpgraderUnderAnotherWineServerEndsAtOnce) {
    auto fault = FaultServer::Start();
    ASSERT_TRUE(fault);
    fault->Script("/f/a.txt", FaultReply::NeverAnswer());
    WriteIni(Ini(fault->Root() + "f", "a.txt,4,", kTitle));
    StartProgram();
    ASSERT_FALSE(ProgramWindow(kTitleShown).empty());
    ASSERT_TRUE(WaitFor([&] { return fault->RequestCount("/f/a.txt") == 1; }, kRunTimeoutMs));

    const std::string ownServer = (m_root / "second-server").string();
    std::filesystem::create_directory(ownServer);
    const std::vector<std::string> env = {"/usr/bin/env", "TMPDIR=" + ownServer};
    std::vector<std::string> second = env;
    second.insert(second.end(), {program::kWine, AppFile(program::FileName())});
    const pid_t pid = SpawnChild(second, (m_root / "second.log").string());
    ASSERT_GT(pid, 0);
    int status = -1;
    const bool ended = WaitChild(pid, kEndTimeoutMs, &status);
    if (!ended) StopProcessGroup(pid);
    std::vector<std::string> stopServer = env;
    stopServer.insert(stopServer.end(), {program::kWineServer, "-k"});
    RunChild(stopServer, (m_root / "second-server.log").string(), kEndTimeoutMs);

    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 5);
    EXPECT_EQ(fault->RequestCount("/f/a.txt"), 1);
    EXPECT_TRUE(StillRunning());
}

// Without a display Wine makes no top-level window, yet a silent run shows
// none: it upgrades all the same, as on Linux.
TEST_F(ProgramTest, ASilentRunNeedsNoDisplay) {
    ASSERT_TRUE(s_nginx->WriteFile("s14/a.txt", "alpha\n"));
    WriteIni(Ini(s_nginx->HttpRoot() + "s14", "a.txt,6,", kTitle));
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    StartProgram({}, {"/silent"});
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(ExitCode(kRunTimeoutMs), 0);
    EXPECT_EQ(ReadFile(AppFile("a.txt")), "alpha\n");
    EXPECT_FALSE(IniExists());
}

}  // namespace
