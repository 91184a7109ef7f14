// The installation as a whole: whichever of its steps fails, the installation
// directory keeps its old files byte for byte, and the window learns of the
// failure; once every step works, every listed file is new.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "download/notifications.h"
#include "engine/engine_fixture.h"
#include "engine/recording_receiver.h"
#include "support/fault_server.h"
#include "support/md5_hex.h"

namespace {

constexpr char kList[] = "a.bin,5,|sub\\deep\\c.bin,5,|b.bin,5,";
// The same files listed with their MD5s: they arrive in the store, and are
// taken from there by rename.
const std::string kListedWithMd5s = "a.bin,5," + Md5HexOf("new a") + "|sub\\deep\\c.bin,5," +
                                    Md5HexOf("new c") + "|b.bin,5," + Md5HexOf("new b");
constexpr char kStore[] = ".upgrade-resume/";

// The files below `dir` but the store's, and the contents of the store's.
std::map<std::string, std::string> Split(std::map<std::string, std::string> files,
                                         std::vector<std::string>* stored) {
    for (auto file = files.begin(); file != files.end();) {
        if (file->first.rfind(kStore, 0) != 0) {
            ++file;
            continue;
        }
        stored->push_back(file->second);
        file = files.erase(file);
    }
    return files;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> entries = EntriesIn(dir);
    std::sort(entries.begin(), entries.end());
    return entries;
}

class InstallTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_fault = FaultServer::Start();
        ASSERT_NE(m_fault, nullptr);
        m_fault->Script("/m0/a.bin", FaultReply::Normal("new a"));
        m_fault->Script("/m0/b.bin", FaultReply::Normal("new b"));
        m_fault->Script("/m0/sub/deep/c.bin", FaultReply::Normal("new c"));
        ASSERT_TRUE(WriteFile(AppDir() + "a.bin", "old a"));
        ASSERT_TRUE(WriteFile(AppDir() + "b.bin", std::string("old\0b", 5)));
        ASSERT_TRUE(WriteFile(AppDir() + "keep.txt", "not listed"));
        chmod((AppDir() + "b.bin").c_str(), 0750);
        m_oldSet = FilesBelow(AppDir());
    }

    // Runs the list with `installStep` as the installation's hook; the outcome
    // the window was sent.
    intptr_t Run(std::function<bool(uint32_t)> installStep, const std::string& list = kList) {
        RecordingReceiver receiver;
        return RunToEnd(m_fault->Root() + "m0", list, AppDir(), receiver,
                        [&installStep](CDownloader& job) {
                            job.m_options.installStep = std::move(installStep);
                        });
    }

    std::unique_ptr<FaultServer> m_fault;
    std::map<std::string, std::string> m_oldSet;
};

TEST_F(InstallTest, AFailureAtAnyStepLeavesTheOldSet) {
    const std::map<std::string, std::string> newSet{{"a.bin", "new a"},
                                                    {"b.bin", "new b"},
                                                    {"sub/deep/c.bin", "new c"},
                                                    {"keep.txt", "not listed"}};
    for (uint32_t failing = 0;; ++failing) {
        ASSERT_LT(failing, 100u) << "the installation never ends";
        std::atomic<bool> reached{false};
        const intptr_t outcome = Run([&](uint32_t step) {
            if (step != failing) return true;
            reached = true;
            return false;
        });
        EXPECT_TRUE(EntriesIn(TempDir()).empty()) << "step " << failing;
        if (!reached) {
            // Past the last step: the installation went through.
            EXPECT_EQ(outcome, 1);
            EXPECT_EQ(FilesBelow(AppDir()), newSet);
            EXPECT_EQ(SortedEntries(AppDir()),
                      (std::vector<std::string>{"a.bin", "b.bin", "keep.txt", "sub"}));
            EXPECT_EQ(ModeOf(AppDir() + "b.bin"), 0750u) << "a replaced file keeps its mode";
            EXPECT_GT(failing, 10u) << "every file has a step of its own";
            return;
        }
        EXPECT_EQ(outcome, 0) << "step " << failing;
        EXPECT_EQ(FilesBelow(AppDir()), m_oldSet) << "step " << failing;
        EXPECT_EQ(SortedEntries(AppDir()), (std::vector<std::string>{"a.bin", "b.bin", "keep.txt"}))
            << "step " << failing;
        EXPECT_EQ(ModeOf(AppDir() + "b.bin"), 0750u) << "step " << failing;
    }
}

// Taken from the store by rename, the files are put back when the swap never
// reached them and dropped when it did: the next run checks again what waits
// there, and every entry left holds its file's bytes.
TEST_F(InstallTest, AFailureAtAnyStepPutsBackOrDropsTheStoredFiles) {
    size_t lastKept = 3;
    for (uint32_t failing = 0;; ++failing) {
        ASSERT_LT(failing, 100u) << "the installation never ends";
        std::atomic<bool> reached{false};
        const intptr_t outcome = Run(
            [&](uint32_t step) {
                if (step != failing) return true;
                reached = true;
                return false;
            },
            kListedWithMd5s);
        std::vector<std::string> stored;
        const std::map<std::string, std::string> installed = Split(FilesBelow(AppDir()), &stored);
        if (!reached) {
            EXPECT_EQ(outcome, 1);
            EXPECT_TRUE(stored.empty());
            EXPECT_EQ(installed.at("b.bin"), "new b");
            EXPECT_EQ(ModeOf(AppDir() + "b.bin"), 0750u) << "a replaced file keeps its mode";
            return;
        }
        SCOPED_TRACE("step " + std::to_string(failing));
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(installed, m_oldSet);
        EXPECT_EQ(ModeOf(AppDir() + "b.bin"), 0750u);
        for (const std::string& content : stored) {
            EXPECT_TRUE(content == "new a" || content == "new b" || content == "new c") << content;
        }
        if (failing == 0) {
            EXPECT_EQ(stored.size(), 3u) << "staging failed: all are put back";
        }
        EXPECT_LE(stored.size(), lastKept) << "a dropped file never comes back";
        lastKept = stored.size();
        // The next failing step starts from the old set and nothing stored.
        std::filesystem::remove_all(AppDir() + kStore);
    }
}

TEST_F(InstallTest, AStopDuringTheSwapStillCommits) {
    CDownloader* running = nullptr;
    RecordingReceiver receiver;
    auto job = std::make_unique<CDownloader>();
    running = job.get();
    UseTestPace(job->m_options);
    // The stop arrives in the middle, once the first old file has gone aside.
    job->m_options.installStep = [&running](uint32_t step) {
        if (step == 8) running->m_hThread->Stop().RequestStop();
        return true;
    };
    const std::string root = m_fault->Root() + "m0";
    ASSERT_TRUE(job->Start(root.c_str(), kList, AppDir().c_str(), receiver.Target()));
    ASSERT_TRUE(receiver.WaitUntil([](const std::vector<Notice>& notices) {
        return std::any_of(notices.begin(), notices.end(),
                           [](const Notice& notice) { return notice.name == kMsgLock; });
    }));
    job.reset();  // teardown returns once the installation has settled
    EXPECT_FALSE(HasFinish(receiver.Notices()));
    EXPECT_EQ(FilesBelow(AppDir()).at("sub/deep/c.bin"), "new c");
    EXPECT_EQ(FilesBelow(AppDir()).at("b.bin"), "new b");
    EXPECT_EQ(SortedEntries(AppDir()),
              (std::vector<std::string>{"a.bin", "b.bin", "keep.txt", "sub"}));
}

}  // namespace
