/*
 * Runs the real program as a child process for the end-to-end tests and watches it from outside,
 * through its windows, files and exit code. The X server, window manager and nginx are static and
 * shared by a whole suite, while each test gets its own temporary root and program directory.
 * SetUp must have filled the directory before StartProgram, which records the child in m_pid. The
 * waiting and window calls work on that pid, and TearDown stops whatever it still names.
 */
#include "program_fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "program_under_test.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

// A null title leaves the key out altogether, which is how the scenarios make an update.ini with a
// missing key.
std::string Ini(const std::string& root, const std::string& list, const char* title) {
    std::string text = "[UPDATE]\r\nroot=" + root + "\r\nlist=" + list +
                       "\r\nload=" + program::LoadName() + "\r\n";
    if (title) text += std::string("title=") + title + "\r\n";
    return text;
}

std::string ArtifactPath(const std::string& name) {
    return std::string(UPGRADE_E2E_ARTIFACTS) + "/" + name;
}

void LetItDraw() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

std::unique_ptr<XvfbServer> ProgramTest::s_x;
std::unique_ptr<WindowManager> ProgramTest::s_wm;
std::unique_ptr<NginxServer> ProgramTest::s_nginx;
bool ProgramTest::s_ready = false;
std::string ProgramTest::s_error;

void ProgramTest::SetUpTestSuite() {
    // Each step runs only if the one before it succeeded, so s_error keeps the reason of the first
    // failure and SetUp reports it in every test.
    s_x = XvfbServer::Start(&s_error);
    if (s_x) s_wm = WindowManager::Start(&s_error);
    if (s_wm) s_nginx = NginxServer::Start(&s_error);
    s_ready = s_nginx && program::SetUpSuite(&s_error);
}

void ProgramTest::TearDownTestSuite() {
    program::TearDownSuite();
    s_nginx.reset();
    s_wm.reset();
    s_x.reset();
}

void ProgramTest::SetUp() {
    ASSERT_TRUE(s_ready) << s_error;
    ASSERT_TRUE(m_temp.Ok());
    m_root = m_temp.Root();
    m_tmpDir = m_temp.TmpDir();
    UseAppDir(m_root / "app");
}

void ProgramTest::UseAppDir(const fs::path& dir) {
    // Set first, because AppFile resolves against m_appDir. A test may call this again to move to
    // another directory, which must not exist yet: create_directories returns false for one that
    // does.
    m_appDir = dir;
    ASSERT_TRUE(fs::create_directories(m_appDir));
    fs::copy_file(program::BuiltFile(), AppFile(program::FileName()));
    ASSERT_TRUE(program::WriteLoad(AppFile(program::LoadName())));
}

void ProgramTest::TearDown() {
    if (m_pid > 0) StopProcessGroup(m_pid);
}

bool ProgramTest::IniExists() const { return fs::exists(AppFile("update.ini")); }

void ProgramTest::WriteIni(const std::string& text) const {
    WriteFile(AppFile("update.ini"), text);
}

void ProgramTest::StartProgram(std::vector<std::string> runner, std::vector<std::string> args) {
    const std::vector<std::string> command = program::Command(AppFile(program::FileName()));
    runner.insert(runner.end(), command.begin(), command.end());
    runner.insert(runner.end(), args.begin(), args.end());
    m_pid = SpawnChild(runner, (m_root / "program.log").string());
    ASSERT_GT(m_pid, 0);
}

bool ProgramTest::EndsCleanly(int timeoutMs) { return ExitCode(timeoutMs) == 0; }

int ProgramTest::ExitCode(int timeoutMs) {
    int status = 0;
    // On a timeout m_pid is kept, so TearDown can still stop the program.
    if (!WaitChild(m_pid, timeoutMs, &status)) return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// *windows adds up over the polls: one window seen in three polls counts 3. Only zero has an exact
// meaning, that no poll saw a window.
int ProgramTest::ExitCodeWatchingWindows(int timeoutMs, size_t* windows) {
    *windows = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) break;
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
        *windows += WindowsOf(m_pid).size();
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProgramTest::StillRunning() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

std::string ProgramTest::ProgramWindow(const std::string& name) {
    std::vector<std::string> found = FindWindows(name, kWindowTimeoutMs, m_pid);
    return found.empty() ? "" : found.front();
}

bool ProgramTest::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool ProgramTest::Launched() const { return fs::exists(AppFile("launched")); }

void ProgramTest::ClickExit(const std::string& dialog) {
    WindowGeometry geometry;
    ASSERT_TRUE(GetWindowGeometry(dialog, &geometry));
    // Scales the button's place to the window's actual size: in one of 502 by 86, the click lands
    // 454 right and 46 down from its corner.
    ASSERT_TRUE(
        ClickAt(geometry.x + geometry.width * 227 / 251, geometry.y + geometry.height * 23 / 43));
}

void ProgramTest::SaveShot(const std::string& name) {
    LetItDraw();
    EXPECT_TRUE(SaveScreenshot(ArtifactPath(program::ShotPrefix() + name)));
}
