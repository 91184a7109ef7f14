// A journal found at start is outside input: whoever may write the program
// directory may have written it. Each form below is never acted on beyond
// the directory: everything outside stays as it was, the folder goes aside
// whole, and the next installation runs.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "download/installer.h"
#include "download/start_recovery.h"
#include "engine/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Plants damaged or hostile install folders in a program directory and checks that start-up
// recovery moves each one aside unread and unmerged. Each row of a table builds one form; the
// fixture nests the program directory two levels down, so that paths climbing out of it land on
// files the test can compare. The test records the surroundings and the planted folder after
// planting and before recovery, since both records are the yardstick for what follows. It then
// installs into the same directory, which shows that nothing left behind blocks or misleads a
// later run.
constexpr char kAsidePrefix[] = ".upgrade-aside-";

struct JournalForm {
    // Also the source of the test's name, which keeps just letters and digits, so two labels must
    // differ in more than spaces and punctuation.
    const char* label;
    // Plants the form in the private folder (ending in '/'); `outside` is the
    // victim file just beside the program directory.
    std::function<void(const std::string& folder, const std::string& outside)> plant;
};

// A failed ASSERT here returns from this helper alone; the form's remaining steps and the test
// body still run.
void WriteJournal(const std::string& folder, const std::string& text) {
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFile(folder + "journal", text));
}

// Header, state and end line are well formed, so the lines passed in are what sets a form apart.
// Each must bring its own newline, or the closing "end" would join it.
std::string Swapping(const std::string& lines) {
    return "upgrade-journal 1\nstate swapping\n" + lines + "end\n";
}

// Captures the text by copy, because the function sits in a static table and outlives the argument
// it was made from.
std::function<void(const std::string&, const std::string&)> Text(const std::string& text) {
    return [text](const std::string& folder, const std::string&) { WriteJournal(folder, text); };
}

const JournalForm kForms[] = {
    {"a new file beside the directory", Text(Swapping("item new ..\\victim.txt\n"))},
    {"a new file two levels up", Text(Swapping("item new ..\\..\\victim.txt\n"))},
    {"a forward slash", Text(Swapping("item new sub/../../victim.txt\n"))},
    {"a directory beside the directory", Text(Swapping("dir ..\\emptydir\n"))},
    {"a directory no item lies in", Text(Swapping("dir sub\nitem new a.bin\n"))},
    {"an old copy planted for a file beside the directory",
     [](const std::string& folder, const std::string&) {
         // Seen from old/, the name ..\victim.txt leads to victim.txt in the folder itself, so the
         // planted copy goes there and not into old/.
         WriteJournal(folder, Swapping("item old ..\\victim.txt\n"));
         fs::create_directories(folder + "old");
         ASSERT_TRUE(WriteFile(folder + "victim.txt", "planted"));
     }},
    {"an absolute path",
     [](const std::string& folder, const std::string& outside) {
         WriteJournal(folder, Swapping("item new " + outside + "\n"));
     }},
    {"a path from the root", Text(Swapping("item new \\victim.txt\n"))},
    {"a device name", Text(Swapping("item new nul.txt\n"))},
    {"a name longer than a list keeps", Text(Swapping("item new " + std::string(32, 'n') + "\n"))},
    {"garbage", Text("garbage\n")},
    {"a directory as the journal",
     [](const std::string& folder, const std::string&) {
         fs::create_directories(folder + "journal");
     }},
    {"a sparse journal of 1 GiB",
     [](const std::string& folder, const std::string&) {
         WriteJournal(folder, Swapping("item new a.bin\n"));
         // Opening for both reading and writing keeps the text already written; output alone would
         // truncate it. One byte at offset 2^30 - 1 makes the size exactly 1 GiB, with a hole in
         // between.
         std::fstream journal(folder + "journal", std::ios::in | std::ios::out | std::ios::binary);
         journal.seekp((1 << 30) - 1);
         journal.put('\0');
         ASSERT_TRUE(journal.good());
     }},
    {"committed with a new file missing",
     [](const std::string& folder, const std::string&) {
         // The fixture installs no b.bin, so deleting this folder as a finished leftover would
         // lose the one copy there is.
         WriteJournal(folder, "upgrade-journal 1\nstate committed\nitem old b.bin\nend\n");
         fs::create_directories(folder + "old");
         ASSERT_TRUE(WriteFile(folder + "old/b.bin", "the only copy of b"));
     }},
    {"a file in the folder's place",
     [](const std::string& folder, const std::string&) {
         // Drops the trailing slash, since a path ending in one cannot name a regular file.
         ASSERT_TRUE(WriteFile(folder.substr(0, folder.size() - 1), "not a folder"));
     }},
};

class JournalFormsTest : public EngineTest, public ::testing::WithParamInterface<JournalForm> {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        fs::create_directories(Target());
        fs::create_directories(AppDir() + "outer/emptydir");
        ASSERT_TRUE(WriteFile(AppDir() + "outer/victim.txt", "beside"));
        ASSERT_TRUE(WriteFile(AppDir() + "victim.txt", "further up"));
        ASSERT_TRUE(WriteFile(Target() + "a.bin", "installed a"));
    }

    // The program directory, with room above it for what must stay untouched.
    std::string Target() const { return AppDir() + "outer/app/"; }

    // Everything outside the program directory: files with their content,
    // directories as "/".
    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(AppDir())) {
            const std::string name = fs::relative(entry.path(), AppDir()).generic_string();
            // 9 is the length of "outer/app". The prefix skips the directory and all below it, so
            // an entry meant to be compared must not begin this way.
            if (name.compare(0, 9, "outer/app") == 0) continue;
            found[name] = entry.is_directory() ? "/" : ReadFile(entry.path().string());
        }
        return found;
    }

    // What stands at `path` and below it: each entry with its size, "/" for a
    // directory. Sizes, not contents: a planted journal may be huge.
    static std::map<std::string, std::string> Shape(const std::string& path) {
        std::map<std::string, std::string> found;
        // A lone file gets the empty name: the 12 bytes of "not a folder" give {"": "12"}. Names
        // relative to the path let the same tree match after a rename.
        if (fs::is_regular_file(fs::symlink_status(path))) {
            found[""] = std::to_string(fs::file_size(path));
            return found;
        }
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            const std::string name = fs::relative(entry.path(), path).generic_string();
            found[name] = entry.is_directory() ? "/" : std::to_string(entry.file_size());
        }
        return found;
    }

    // The folders set aside, by name.
    std::vector<std::string> SetAside() const {
        std::vector<std::string> names;
        for (const std::string& name : EntriesIn(Target())) {
            // sizeof counts the terminating null, hence the minus one.
            if (name.compare(0, sizeof kAsidePrefix - 1, kAsidePrefix) == 0) names.push_back(name);
        }
        return names;
    }

    // Installs a new a.bin as a run would; false with the path that failed.
    bool InstallNewA(std::string* failed) const {
        const std::string runDir = TempDir() + "run/";
        fs::create_directories(runDir);
        if (!WriteFile(runDir + "a.bin", "new a")) return false;
        // Fills in by hand the fields of a job that is never started, so no server or thread takes
        // part. The size 5 is the length of "new a".
        CDownloader job;
        job.m_nItemCount = 1;
        job.m_pItems = std::make_unique<DownloadItem[]>(1);
        std::snprintf(job.m_pItems[0].szName, sizeof job.m_pItems[0].szName, "a.bin");
        job.m_pItems[0].nSize = 5;
        std::snprintf(job.m_szTargetDir, sizeof job.m_szTargetDir, "%s", Target().c_str());
        return InstallItems(job, runDir.c_str(), failed);
    }
};

TEST_P(JournalFormsTest, IsSetAsideWithoutTouchingAnythingOutside) {
    const std::string folder = Target() + ".upgrade-install/";
    GetParam().plant(folder, fs::absolute(AppDir() + "outer/victim.txt").generic_string());
    const std::map<std::string, std::string> outside = Outside();
    const std::map<std::string, std::string> planted = Shape(Target() + ".upgrade-install");

    RecoverAtStart(Target().c_str());

    EXPECT_EQ(Outside(), outside);
    EXPECT_EQ(ReadFile(Target() + "a.bin"), "installed a");
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Target() + ".upgrade-install")));
    const std::vector<std::string> aside = SetAside();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Shape(Target() + aside[0]), planted) << "kept whole, under a name of its own";
    std::string failed;
    EXPECT_TRUE(InstallNewA(&failed)) << failed;
    EXPECT_EQ(ReadFile(Target() + "a.bin"), "new a");
    // Compared a second time to catch an installation that acts on what recovery left.
    EXPECT_EQ(Outside(), outside);
}

INSTANTIATE_TEST_SUITE_P(Forms, JournalFormsTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<JournalForm>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c != '\0'; ++c) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // may hold. "a sparse journal of 1 GiB" becomes
                                 // asparsejournalof1GiB.
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
