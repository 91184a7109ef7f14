// Installation on Windows, where files in use resist: the running program is
// moved aside and replaced, its old image goes at the next start and never
// blocks the next upgrade; a file held open without delete sharing fails the
// installation, and everything done is undone. Names that Windows takes for
// one file are one item.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "download/installer.h"
#include "download/start_recovery.h"
#include "platform/file_system.h"
#include "platform/install_files.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in `dir`, sorted.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ThisProgramsDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

class InstallInUseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        m_root = std::string(temp) + "install-in-use-" + std::to_string(GetCurrentProcessId()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        RemoveTree(m_root.c_str());
        ASSERT_TRUE(MakeDirectory(m_root.c_str()));
        ASSERT_TRUE(MakeDirectory(AppDir().c_str()));
        ASSERT_TRUE(MakeDirectory(RunDir().c_str()));
    }
    void TearDown() override { RemoveTree(m_root.c_str()); }

    std::string AppDir() const { return m_root + "app\\"; }
    std::string RunDir() const { return m_root + "run\\"; }

    // Installs the run directory's files of `names`; false with *failed when it failed.
    bool Install(std::initializer_list<const char*> names, std::string* failed) const {
        CDownloader job;
        job.m_nItemCount = static_cast<uint32_t>(names.size());
        job.m_pItems = std::make_unique<DownloadItem[]>(names.size());
        uint32_t index = 0;
        for (const char* name : names) {
            std::snprintf(job.m_pItems[index].szName, sizeof job.m_pItems[index].szName, "%s",
                          name);
            job.m_pItems[index++].nSize = 1;
        }
        std::snprintf(job.m_szTargetDir, sizeof job.m_szTargetDir, "%s", AppDir().c_str());
        return InstallItems(job, RunDir().c_str(), failed);
    }

    std::string m_root;
};

TEST_F(InstallInUseTest, TheRunningProgramIsReplaced) {
    const std::string program = AppDir() + "prog.exe";
    ASSERT_TRUE(CopyFileA((ThisProgramsDirectory() + "sleeping_program.exe").c_str(),
                          program.c_str(), FALSE));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process));
    WriteAll(AppDir() + "a.dll", "old a");
    WriteAll(RunDir() + "prog.exe", "the new program");
    WriteAll(RunDir() + "a.dll", "new a");

    std::string failed;
    EXPECT_TRUE(Install({"a.dll", "prog.exe"}, &failed)) << failed;
    EXPECT_EQ(ReadAll(program), "the new program");
    EXPECT_EQ(ReadAll(AppDir() + "a.dll"), "new a");

    // While the old image still runs, the next start and upgrade go through.
    RecoverAtStart(AppDir().c_str());
    WriteAll(RunDir() + "a.dll", "newer a");
    EXPECT_TRUE(Install({"a.dll"}, &failed)) << failed;
    EXPECT_EQ(ReadAll(AppDir() + "a.dll"), "newer a");

    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // What the running program held goes at the next start.
    RecoverAtStart(AppDir().c_str());
    EXPECT_EQ(Entries(AppDir()), (std::vector<std::string>{"a.dll", "prog.exe"}));
    EXPECT_EQ(ReadAll(program), "the new program");
}

// An old copy that can be neither deleted nor moved: its finished installation
// goes aside whole, and the next one installs.
TEST_F(InstallInUseTest, AnOldCopyHeldOpenNeverBlocksTheNextUpgrade) {
    const std::string folder = AppDir() + ".upgrade-install\\";
    ASSERT_TRUE(MakeDirectory(folder.c_str()));
    ASSERT_TRUE(MakeDirectory((folder + "old").c_str()));
    WriteAll(folder + "journal", "upgrade-journal 1\nstate committed\nitem old a.dll\nend\n");
    WriteAll(folder + "old\\a.dll", "old a");
    WriteAll(AppDir() + "a.dll", "new a");
    const HANDLE held = CreateFileA((folder + "old\\a.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    RecoverAtStart(AppDir().c_str());
    WriteAll(RunDir() + "a.dll", "newer a");
    std::string failed;
    EXPECT_TRUE(Install({"a.dll"}, &failed)) << failed;
    CloseHandle(held);
    EXPECT_EQ(ReadAll(AppDir() + "a.dll"), "newer a");
    const std::vector<std::string> entries = Entries(AppDir());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].compare(0, 15, ".upgrade-aside-"), 0) << entries[0];
    EXPECT_EQ(ReadAll(AppDir() + entries[0] + "\\old\\a.dll"), "old a");
}

TEST_F(InstallInUseTest, AFileHeldWithoutDeleteSharingRollsEverythingBack) {
    WriteAll(AppDir() + "a.dll", "old a");
    WriteAll(AppDir() + "b.bin", "old b");
    WriteAll(RunDir() + "a.dll", "new a");
    WriteAll(RunDir() + "b.bin", "new b");
    const std::string held = AppDir() + "b.bin";
    const HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    std::string failed;
    EXPECT_FALSE(Install({"a.dll", "b.bin"}, &failed));
    CloseHandle(file);
    EXPECT_EQ(failed, held);
    EXPECT_EQ(ReadAll(AppDir() + "a.dll"), "old a");
    EXPECT_EQ(ReadAll(AppDir() + "b.bin"), "old b");
    EXPECT_FALSE(Exists(AppDir() + ".upgrade-install"));
}

// Letters beyond ASCII too: fullwidth Latin, Greek, Cyrillic. Each pair's
// later download replaced the earlier one in the run directory, as both name
// one file there; it is installed once, under the later name.
TEST_F(InstallInUseTest, NamesWindowsTakesForOneFileAreInstalledOnce) {
    const std::vector<std::string> later{"\xA3\xE1.bin", "\xA6\xC3.bin", "\xA7\xD7.bin"};
    for (const std::string& name : later) {
        std::unique_ptr<WritableFile> file = CreateWritableFile((RunDir() + name).c_str());
        ASSERT_TRUE(file && file->Write(name.data(), static_cast<uint32_t>(name.size())));
    }

    std::string failed;
    EXPECT_TRUE(Install({"\xA3\xC1.bin", "\xA6\xA3.bin", "\xA7\xA7.bin", later[0].c_str(),
                         later[1].c_str(), later[2].c_str()},
                        &failed))
        << failed;
    std::vector<std::string> installed;
    ASSERT_TRUE(ListDirectory(AppDir().c_str(), &installed));
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, later);
    for (const std::string& name : later) {
        std::string content;
        EXPECT_TRUE(ReadSmallFile((AppDir() + name).c_str(), 64, &content));
        EXPECT_EQ(content, name);
    }
}

}  // namespace
