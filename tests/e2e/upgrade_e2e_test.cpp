// The Linux program in the shared scenarios, and what only it does: refuse to
// start without a display.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "program_under_test.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace program {

bool SetUpSuite(std::string*) {
    // The message boxes' buttons are then labelled, and pressed, in English.
    setenv("LC_ALL", "C.UTF-8", 1);
    return true;
}

void TearDownSuite() {}

std::string FileName() { return "upgrade"; }
std::string BuiltFile() { return UPGRADE_BINARY; }
std::vector<std::string> Command(const std::string& path) { return {path}; }
std::string LoadName() { return "go.sh"; }
bool WriteLoad(const std::string& path) {
    return WriteScript(path, "echo launched > \"$(dirname \"$0\")/launched\"\n");
}
std::string OkKey() { return "alt+o"; }
bool MarksDialogType() { return true; }
std::string ShotPrefix() { return "e2e-"; }

}  // namespace program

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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    const std::string log = ReadFile((m_root / "program.log").string());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(ReadFile(AppFile("update.ini")), ini);
    std::vector<std::string> entries = EntriesIn(m_appDir.string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"go.sh", "update.ini", "upgrade"}));
    EXPECT_TRUE(fs::is_empty(m_tmpDir));
}

}  // namespace
