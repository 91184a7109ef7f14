/*
 * Runs the file layer on a POSIX system against a real scratch directory: run directories, code
 * page 936 paths that become UTF-8 names, and files that are written, mapped and deleted. The
 * fixture sets m_dir before each test, which acts through the platform functions and, where the
 * result shows on disk, checks it by separate means such as stat, access or ReadFile. A failed
 * call's code is fetched through LastSystemError before other file calls are made.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/install_files.h"
#include "platform/mapped_views.h"
#include "platform/program_directory.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

mode_t ModeOf(const std::string& path) {
    // Zeroed first, so that a path stat cannot reach gives mode 0, which no test expects, and not
    // leftover stack bytes.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A scratch directory of its own (ending in '/'), removed with its files.
class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path m_dir would become "/" and the tests would write into the root; a
        // fatal failure here keeps the test body from running.
        ASSERT_FALSE(m_scratch.Path().empty());
        m_dir = m_scratch.Path() + "/";
    }

    ScratchDir m_scratch{"file-system-test-"};
    std::string m_dir;
};

TEST_F(FileSystemTest, RunDirectoryIsPrivateAndInsideTmpdir) {
    TmpdirOverride tmpdir(m_dir);
    char run[kMaxPathBytes];
    bool created = CreateRunDirectory(run);
    ASSERT_TRUE(created);
    std::string path = run;
    EXPECT_EQ(path.compare(0, m_dir.size(), m_dir), 0) << path;
    EXPECT_EQ(path.back(), '/');
    EXPECT_EQ(ModeOf(path), 0700u);
    EXPECT_TRUE(RemoveEmptyDirectory(run));
    EXPECT_TRUE(EntriesIn(m_dir).empty());
}

TEST_F(FileSystemTest, RunDirectoryThatWouldNotFitIsRemovedAndReported) {
    // Deep enough that the run directory's path passes the 260 bytes.
    std::string deep = m_dir;
    // mkdir makes one level at a time, so each 41-byte step is created before the next. From a
    // 30-byte m_dir, six steps give 276 bytes, past the 260.
    while (deep.size() < kMaxPathBytes) {
        deep += std::string(40, 'd') + "/";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    TmpdirOverride tmpdir(deep);
    char run[kMaxPathBytes];
    bool created = CreateRunDirectory(run);
    // Saved before the expectations and EntriesIn run, as their own system calls could replace the
    // code.
    int error = LastSystemError();
    EXPECT_FALSE(created);
    EXPECT_EQ(error, kPathTooLongError);
    EXPECT_TRUE(EntriesIn(deep).empty());
}

TEST_F(FileSystemTest, BackslashSeparatesButNotInsideADoubleByteCharacter) {
    ASSERT_EQ(mkdir((m_dir + "sub").c_str(), 0700), 0);
    struct {
        const char* name;  // code page 936 under m_dir
        const char* file;  // the file it names, UTF-8
    } cases[] = {
        {"sub\\a.txt", "sub/a.txt"},
        {"\xD6\xD0.txt", "\xE4\xB8\xAD.txt"},
        {"\x95\x5C.dll", "\xE6\x98\x9E.dll"},
        {"sub\\\x81\x5C", "sub/\xE4\xB9\x97"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = m_dir + c.name;
        std::unique_ptr<WritableFile> file = CreateWritableFile(path.c_str());
        ASSERT_TRUE(file) << LastSystemError();
        ASSERT_TRUE(file->Write("x", 1));
        // Closed first, so that the reads below find what a finished file holds.
        file.reset();
        // Opened by its UTF-8 name, which shows where the bytes really went; a split at the 0x5C
        // inside a character would have named another file.
        EXPECT_EQ(ReadFile(m_dir + c.file), "x");
        std::FILE* input = OpenRegularFileForReading(path.c_str());
        ASSERT_TRUE(input);
        EXPECT_EQ(std::fgetc(input), 'x');
        std::fclose(input);
        EXPECT_TRUE(DeleteFileAt(path.c_str()));
        EXPECT_NE(access((m_dir + c.file).c_str(), F_OK), 0);
    }
}

TEST_F(FileSystemTest, PathThatIsNotCodePage936NamesNoFile) {
    // Cut at the lone lead byte, the path would name "a" instead.
    WriteFile(m_dir + "a", "keep");
    std::string path = m_dir + "a\x81";
    EXPECT_FALSE(CreateWritableFile(path.c_str()));
    EXPECT_EQ(LastSystemError(), EILSEQ);
    EXPECT_FALSE(DeleteFileAt(path.c_str()));
    EXPECT_EQ(ReadFile(m_dir + "a"), "keep");
    // A single entry also rules out a new file under a mangled form of the name.
    EXPECT_EQ(EntriesIn(m_dir).size(), 1u);
}

TEST_F(FileSystemTest, WrittenFileIsTruncatedFlushedRewoundAndMapped) {
    std::string path = m_dir + "item.bin";
    WriteFile(path, "older and longer content");
    std::unique_ptr<WritableFile> file = CreateWritableFile(path.c_str());
    ASSERT_TRUE(file);
    const std::string body = PatternedBody();
    ASSERT_TRUE(file->Write(body.data(), static_cast<uint32_t>(body.size())));
    ASSERT_TRUE(file->Flush());
    ASSERT_TRUE(file->Rewind());
    std::unique_ptr<FileMapping> mapping = file->MapReadOnly();
    ASSERT_TRUE(mapping);
    ExpectViewsOfAnyPart(*mapping);
    // The file and its mapping are still open here, so the content must be visible to other
    // readers without waiting for a close.
    EXPECT_EQ(ReadFile(path), body);
}

TEST_F(FileSystemTest, EmptyFileCannotBeMapped) {
    std::unique_ptr<WritableFile> file = CreateWritableFile((m_dir + "empty").c_str());
    ASSERT_TRUE(file);
    // mmap refuses a length of 0 with EINVAL, and that code has to reach the caller unchanged.
    EXPECT_FALSE(file->MapReadOnly());
    EXPECT_EQ(LastSystemError(), EINVAL);
}

TEST_F(FileSystemTest, SymbolicLinkAtTheItemsPathIsNotFollowed) {
    WriteFile(m_dir + "victim", "precious");
    ASSERT_EQ(symlink((m_dir + "victim").c_str(), (m_dir + "item").c_str()), 0);
    EXPECT_FALSE(CreateWritableFile((m_dir + "item").c_str()));
    // Following the link would have emptied this file on opening, so its old text shows that the
    // refusal came before any truncation.
    EXPECT_EQ(ReadFile(m_dir + "victim"), "precious");
}

TEST_F(FileSystemTest, DeletingAMissingFileFails) {
    EXPECT_FALSE(DeleteFileAt((m_dir + "missing").c_str()));
    EXPECT_EQ(LastSystemError(), ENOENT);
}

}  // namespace
