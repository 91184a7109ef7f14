// The real program, as a host application starts it: copied into a program
// directory of its own beside an update.ini, on an X server with openbox,
// downloading from nginx or the fault server on loopback, with the real
// one-second pacing. The tests look, type and click from outside, like a user.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/event_limit.h"
#include "support/nginx_server.h"
#include "support/temp_dirs.h"
#include "x_session.h"

constexpr char kTitle[] = "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4";  // the caption in code page 936
constexpr char kTitleShown[] = "升级测试";
constexpr char kErrorCaption[] = "错误";
constexpr char kNoticeCaption[] = "提示";
// A window waited for as any event: the first program of a new Wine prefix
// took over a minute to show one on a busy machine.
constexpr int kWindowTimeoutMs = std::chrono::milliseconds(kEventLimit).count();
constexpr int kEndTimeoutMs = 30000;
constexpr int kRunTimeoutMs = 60000;

std::string Ini(const std::string& root, const std::string& list, const char* title);
std::string ArtifactPath(const std::string& name);
// Lets the window draw what it was just told, before a screenshot.
void LetItDraw();

class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Puts the program and its "load" target into a new program directory.
    void UseAppDir(const std::filesystem::path& dir);
    // Stops the program before its directory goes with m_temp.
    void TearDown() override;

    std::string AppFile(const std::string& name) const { return (m_appDir / name).string(); }
    bool IniExists() const;
    void WriteIni(const std::string& text) const;
    // `runner` (a full path and its arguments) runs the program, when given;
    // `args` are the program's own.
    void StartProgram(std::vector<std::string> runner = {}, std::vector<std::string> args = {});
    // Waits for the program's end; true when it ended with exit code 0.
    bool EndsCleanly(int timeoutMs);
    // Waits for the program's end; its exit code, or -1 when it did not end by exiting.
    int ExitCode(int timeoutMs);
    // The same, watching the X server meanwhile: *windows counts the windows
    // of the program seen while it ran.
    int ExitCodeWatchingWindows(int timeoutMs, size_t* windows);
    bool StillRunning();
    std::string ProgramWindow(const std::string& name);
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    bool Launched() const;
    // Clicks Exit, placed in the client area as the dialog template places it.
    void ClickExit(const std::string& dialog);
    void SaveShot(const std::string& name);

    static std::unique_ptr<XvfbServer> s_x;
    static std::unique_ptr<WindowManager> s_wm;
    static std::unique_ptr<NginxServer> s_nginx;
    static bool s_ready;
    static std::string s_error;

    // The test's own directory; the program's TMPDIR is inside it.
    ScopedTempRoot m_temp{"upgrade-e2e-"};
    std::filesystem::path m_root;
    std::filesystem::path m_appDir;
    std::filesystem::path m_tmpDir;
    pid_t m_pid = -1;
};
