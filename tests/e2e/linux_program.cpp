// The Linux program as the scenarios drive it.
#include <cstdlib>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace program {

namespace {
constexpr int kPatchTimeoutMs = 120000;
}  // namespace

bool SetUpSuite(std::string*) {
    // The message boxes' buttons are then labelled, and pressed, in English.
    setenv("LC_ALL", "C.UTF-8", 1);
    return true;
}

void TearDownSuite() {}

std::string FileName() { return "upgrade"; }
std::string BuiltFile() { return UPGRADE_BINARY; }
std::vector<std::string> Command(const std::string& path) { return {path}; }
std::vector<std::string> PublishCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command{UPGRADE_PUBLISH_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
std::string PublishPath(const std::string& path) { return path; }
// The publisher's own tool, which makes each patch with xdelta3 and checks it.
bool MakePatches(const std::string& newDir, const std::string& oldDir, const std::string& logPath) {
    return RunChild(PublishCommand({"patch", newDir, oldDir}), logPath, kPatchTimeoutMs);
}
std::string LoadName() { return "go.sh"; }
bool WriteLoad(const std::string& path) {
    return WriteScript(path, "echo launched > \"$(dirname \"$0\")/launched\"\n");
}
std::string Switch(const std::string& name) { return "--" + name; }
bool UsageErrorShowsABox() { return false; }
std::string OkKey() { return "alt+o"; }
bool MarksDialogType() { return true; }
bool SeesLinksAsLinks() { return true; }
std::string ShotPrefix() { return "e2e-"; }

}  // namespace program
