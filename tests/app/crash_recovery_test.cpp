// The upgrader is killed at each step of its installation in turn and started
// again with no server reachable: the program directory then holds the old set
// or the new set, never a mix, checked by digest, and nothing of the killed
// run stays behind.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app_fixture.h"
#include "support/child_process.h"
#include "support/loopback_port.h"
#include "support/md5_hex.h"
#include "support/nginx_server.h"
#include "util/messages.h"

namespace {

namespace fs = std::filesystem;

// Each round of the one test resets the program directory to the old set, forks a child whose
// dialog installs from a local nginx until the chosen step, runs a second dialog in this process
// against a closed port, and compares what is left by digest. The step number rises until a child
// meets no such step and reports that through its exit code. The server is shared by the suite,
// while the directory and update.ini are made anew in each round, so the steps of a round must
// keep their order.
constexpr int kRanToTheEnd = 3;
constexpr int kKilled = 9;
// Each 5 is the byte count of a served content: "new a", "new b" and "new c". Change a content in
// kNewSet and its number here has to follow.
constexpr char kList[] = "a.bin,5,|sub\\c.bin,5,|b.bin,5,";

std::map<std::string, std::string> Digests(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> digests;
    for (const auto& [name, content] : files) digests[name] = Md5HexOf(content);
    return digests;
}

// Every entry below `dir` by relative path: a file with its digest, a directory with "/".
std::map<std::string, std::string> DigestsBelow(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // "/" can never equal an MD5 digest, so even an empty directory left behind makes the maps
        // differ.
        found[name] = entry.is_directory() ? "/" : Md5HexOf(ReadFile(entry.path().string()));
    }
    return found;
}

const std::map<std::string, std::string> kOldSet{
    {"a.bin", "old a"}, {"b.bin", "old b"}, {"keep.txt", "not listed"}};
// keep.txt has the same content in both sets and is missing from kList: a run that removed or
// changed it would match neither set.
const std::map<std::string, std::string> kNewSet{
    {"a.bin", "new a"}, {"b.bin", "new b"}, {"sub/c.bin", "new c"}, {"keep.txt", "not listed"}};

class CrashRecoveryTest : public AppDirTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        s_nginx = NginxServer::Start(&error).release();
        ASSERT_NE(s_nginx, nullptr) << error;
        for (const auto& [name, content] : kNewSet) ASSERT_TRUE(s_nginx->WriteFile(name, content));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }

    void ResetToOldSet() const {
        // This takes update.ini and a "sub" from the round before as well, so update.ini has to be
        // written after the reset.
        for (const auto& entry : fs::directory_iterator(AppDir())) fs::remove_all(entry.path());
        for (const auto& [name, content] : kOldSet)
            ASSERT_TRUE(WriteFile(AppDir() + name, content));
    }

    // Runs the upgrader in a child process that ends itself just before step
    // `step` of the installation; its exit code.
    int RunKilledAt(uint32_t step) const {
        const std::string root = s_nginx->HttpRoot();
        WriteIni(IniText(root.substr(0, root.size() - 1).c_str(), kList, "a.bin", "t"));
        const pid_t pid = fork();
        if (pid == 0) {
            {
                // The inner block destroys the dialog before the _exit below, which runs no
                // destructors: a full run gets its normal clean-up, a killed one does not.
                TestUpgradeDlg dlg(ModulePath());
                dlg.m_downloader.m_options.pauseMs = 0;
                dlg.m_downloader.m_options.startServer = 0;
                dlg.m_downloader.m_options.installStep = [step](uint32_t current) {
                    // _exit ends the whole process at once, whichever thread runs the step, with
                    // no destructors or exit handlers, so whatever the run has on disk stays as it
                    // is.
                    if (current == step) _exit(kKilled);
                    return true;
                };
                PumpToTheEnd(dlg);
                dlg.DoModal();
            }
            // The child must not return from here, or it would carry on with the test loop as a
            // second copy of the parent.
            _exit(kRanToTheEnd);
        }
        int status = 0;
        // A failed fork, a child still running after 60 seconds and a death by signal all give -1,
        // which is neither expected exit code and so stops the test.
        if (pid < 0 || !WaitChild(pid, 60000, &status)) {
            if (pid > 0) kill(pid, SIGKILL);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The next start: its only server refuses every connection.
    void StartAgainWithoutServer() const {
        const std::string root = "http://127.0.0.1:" + std::to_string(PickFreeLoopbackPort());
        // Written again because the update.ini of the killed run, if it is still there, names the
        // nginx server.
        WriteIni(IniText(root.c_str(), kList, "a.bin", "t"));
        TestUpgradeDlg dlg(ModulePath());
        dlg.m_downloader.m_options.pauseMs = 0;
        PumpToTheEnd(dlg);
        dlg.DoModal();
        ASSERT_EQ(dlg.View().boxes.size(), 1u);
        EXPECT_EQ(dlg.View().boxes[0].text, msg::kUpgradeFailed);
    }

    static void PumpToTheEnd(TestUpgradeDlg& dlg) {
        TestUpgradeDlg* raw = &dlg;
        dlg.View().script.push_back([raw](ViewEvents& events) {
            // After a success the dialog stays open until Exit, so waiting for `ended` alone would
            // run into the time limit.
            raw->View().Pump(events, [raw] { return raw->m_bFinished || raw->View().ended; });
        });
    }

    static NginxServer* s_nginx;
};

NginxServer* CrashRecoveryTest::s_nginx = nullptr;

TEST_F(CrashRecoveryTest, AKillAtAnyStepOfTheInstallationLeavesTheOldOrTheNewSet) {
    ASSERT_NE(s_nginx, nullptr);
    const std::map<std::string, std::string> oldSet = Digests(kOldSet);
    std::map<std::string, std::string> newSet = Digests(kNewSet);
    // kNewSet names files only, while DigestsBelow also reports the directory that holds
    // sub/c.bin.
    newSet["sub"] = "/";
    bool sawOld = false;
    bool sawNew = false;
    // With three steps, rounds 0, 1 and 2 would exit with 9 and round 3 with 3. That last,
    // unbroken run is checked like the others before the loop ends.
    for (uint32_t step = 0;; ++step) {
        ASSERT_LT(step, 100u) << "the installation never ends";
        ResetToOldSet();
        const int exitCode = RunKilledAt(step);
        ASSERT_TRUE(exitCode == kKilled || exitCode == kRanToTheEnd) << "step " << step;
        StartAgainWithoutServer();
        // Neither set contains update.ini, so a match also requires that the failed second run has
        // deleted it.
        const std::map<std::string, std::string> found = DigestsBelow(AppDir());
        EXPECT_TRUE(found == oldSet || found == newSet) << "a mix after a kill at step " << step;
        sawOld = sawOld || found == oldSet;
        sawNew = sawNew || found == newSet;
        EXPECT_TRUE(EntriesIn(std::getenv("TMPDIR")).empty())
            << "a run directory stays after a kill at step " << step;
        if (exitCode == kRanToTheEnd) break;
    }
    // Both outcomes must turn up. Were installStep never called, round 0 would already run to the
    // end and only sawNew could hold.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

}  // namespace
