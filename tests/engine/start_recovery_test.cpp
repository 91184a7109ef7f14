// What a start clears before it reads update.ini: run directories that no
// live run holds, an installation's folder that holds no journal, the partial
// copies of killed installations, old copies set aside; and what it leaves
// alone: live runs, anything not ours, a folder it set aside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "download/install_journal.h"
#include "download/start_recovery.h"
#include "engine/engine_fixture.h"
#include "platform/file_system.h"
#include "platform/install_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> entries = EntriesIn(dir);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The directory's own name, without the separator that ends its path.
std::string NameOf(const char* runDir) {
    return fs::path(std::string(runDir)).parent_path().filename().string();
}

using StartRecoveryTest = EngineTest;

TEST_F(StartRecoveryTest, RemovesOnlyTheRunDirectoriesOfOursThatNoRunHolds) {
    char abandoned[kMaxPathBytes];
    ASSERT_TRUE(CreateRunDirectory(abandoned));
    HoldRunDirectory(abandoned);  // held, then let go as a killed run's is
    fs::create_directories(std::string(abandoned) + "sub");
    ASSERT_TRUE(WriteFile(std::string(abandoned) + "sub/x.dll", "partial"));
    char live[kMaxPathBytes];
    ASSERT_TRUE(CreateRunDirectory(live));
    const std::unique_ptr<RunDirectoryHold> liveHold = HoldRunDirectory(live);
    ASSERT_TRUE(liveHold);
    ASSERT_TRUE(WriteFile(std::string(live) + "a.bin", "downloading"));
    // Not ours: no mark, a mark another program wrote, a file of that name alone.
    fs::create_directories(TempDir() + "upgrade-nomark/x");
    fs::create_directories(TempDir() + "upgrade-foreign/x");
    ASSERT_TRUE(WriteFile(TempDir() + "upgrade-foreign.lock", "someone else's"));
    ASSERT_TRUE(WriteFile(TempDir() + "upgrade-alone.lock", "someone else's"));

    RecoverAtStart(AppDir().c_str());

    std::vector<std::string> expected{NameOf(live),           NameOf(live) + ".lock",
                                      "upgrade-alone.lock",   "upgrade-foreign",
                                      "upgrade-foreign.lock", "upgrade-nomark"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedEntries(TempDir()), expected);
    EXPECT_EQ(ReadFile(std::string(live) + "a.bin"), "downloading");
}

TEST_F(StartRecoveryTest, RemovesStagedAndPartialCopiesButNothingElse) {
    fs::create_directories(AppDir() + ".upgrade-install/new/sub");
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-install/new/sub/x.dll", "staged"));
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-1804289383", "half a copy"));
    ASSERT_TRUE(WriteFile(AppDir() + "~upgrade-0a1b2c3d", "half a copy"));
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-old-0a1b2c3d", "an old image once in use"));
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-notes", "the user's"));
    ASSERT_TRUE(WriteFile(AppDir() + "~upgrade-0a1b2c3d4", "the user's"));
    ASSERT_TRUE(WriteFile(AppDir() + "a.bin", "installed"));
    fs::create_directories(AppDir() + ".upgrade-42");  // a directory is not a copy
    fs::create_directories(AppDir() + ".upgrade-aside-0a1b2c3d/old");
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-aside-0a1b2c3d/old/a.bin", "kept for good"));

    RecoverAtStart(AppDir().c_str());

    EXPECT_EQ(SortedEntries(AppDir()),
              (std::vector<std::string>{".upgrade-42", ".upgrade-aside-0a1b2c3d", ".upgrade-notes",
                                        "a.bin", "~upgrade-0a1b2c3d4"}));
}

TEST_F(StartRecoveryTest, SetsAsideEverythingWhenTheJournalCannotBeRead) {
    fs::create_directories(AppDir() + ".upgrade-install/old");
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-install/old/a.bin", "the only old copy"));
    InstallJournal journal;
    journal.items.push_back({"a.bin", true});
    std::string text = FormatJournal(journal);
    text.resize(text.size() - 4);  // torn before its last line
    ASSERT_TRUE(WriteFile(AppDir() + ".upgrade-install/journal", text));

    RecoverAtStart(AppDir().c_str());

    const std::vector<std::string> entries = EntriesIn(AppDir());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].compare(0, 15, ".upgrade-aside-"), 0) << entries[0];
    EXPECT_EQ(ReadFile(AppDir() + entries[0] + "/old/a.bin"), "the only old copy");
}

// A FIFO would block whoever opens it for reading until a writer comes: the
// start would hang before its window, holding the directory's lock.
TEST_F(StartRecoveryTest, AFifoAsTheJournalIsSetAsideWithoutWaiting) {
    fs::create_directories(AppDir() + ".upgrade-install");
    const std::string fifo = AppDir() + ".upgrade-install/journal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::future<void> recovered =
        std::async(std::launch::async, [this] { RecoverAtStart(AppDir().c_str()); });
    if (recovered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waits on the FIFO";
        // A writer that comes and goes lets the open return and the read end.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        recovered.wait();
    }

    EXPECT_FALSE(fs::exists(AppDir() + ".upgrade-install"));
    ASSERT_EQ(EntriesIn(AppDir()).size(), 1u);
}

// The names are inside, but a link on the way leads out: whatever stands
// behind it is never moved, deleted or replaced.
TEST_F(StartRecoveryTest, ALinkOnTheWayIsNeverFollowed) {
    const std::string outside = TempDir() + "outside/";
    fs::create_directories(outside);
    ASSERT_TRUE(WriteFile(outside + "x.dll", "outside"));
    ASSERT_TRUE(WriteFile(outside + "y.dll", "outside too"));
    fs::create_directory_symlink(outside, AppDir() + "sub");
    fs::create_directories(AppDir() + "deep");
    const std::string folder = AppDir() + ".upgrade-install/";

    for (const char* journal : {"upgrade-journal 1\nstate swapping\nitem new sub\\x.dll\nend\n",
                                "upgrade-journal 1\nstate swapping\nitem old deep\\y.dll\nend\n"}) {
        fs::create_directories(folder + "old");
        fs::create_directory_symlink(outside, folder + "old/deep");
        ASSERT_TRUE(WriteFile(folder + "journal", journal));

        RecoverAtStart(AppDir().c_str());

        EXPECT_FALSE(fs::exists(folder)) << journal;
        EXPECT_EQ(ReadFile(outside + "x.dll"), "outside") << journal;
        EXPECT_EQ(ReadFile(outside + "y.dll"), "outside too") << journal;
    }
}

TEST(InstallJournalTest, ReadsBackWhatItWrote) {
    InstallJournal journal;
    journal.state = InstallJournal::State::kCommitted;
    journal.createdDirs = {"sub", "sub\\deep"};
    journal.items = {{"a b.bin", true}, {"sub\\deep\\c.bin", false}};
    InstallJournal read;
    ASSERT_TRUE(ParseJournal(FormatJournal(journal), &read));
    EXPECT_EQ(read.state, journal.state);
    EXPECT_EQ(read.createdDirs, journal.createdDirs);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0].name, "a b.bin");
    EXPECT_TRUE(read.items[0].hadOld);
    EXPECT_EQ(read.items[1].name, "sub\\deep\\c.bin");
    EXPECT_FALSE(read.items[1].hadOld);
    for (const char* bad : {"", "upgrade-journal 1\nstate swapping\n",
                            "upgrade-journal 1\nstate swapping\nitem maybe a\nend\n",
                            "upgrade-journal 2\nstate swapping\nend\n",
                            "upgrade-journal 1\nstate swapping\nend\nitem old a\n"}) {
        EXPECT_FALSE(ParseJournal(bad, &read)) << bad;
    }
}

}  // namespace
