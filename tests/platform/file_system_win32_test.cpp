// The Win32 files: what differs from POSIX (the run directory's access list,
// the system's own error codes, short names) gets its own cases here.
#include <windows.h>
// Needs the declarations of windows.h before them.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/install_files.h"
#include "platform/mapped_views.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"
#include "support/under_wine.h"

namespace {

std::wstring Widen(const char* cp936) {
    wchar_t wide[MAX_PATH];
    // A length of -1 converts the terminator too, so a result above 0 means that wide is a
    // complete string. A name too long for MAX_PATH gives 0 and so an empty string.
    int n = MultiByteToWideChar(936, 0, cp936, -1, wide, MAX_PATH);
    return n > 0 ? std::wstring(wide) : std::wstring();
}

// Makes wide text printable in failure messages as UTF-8; text that needs more than 1024 bytes,
// terminator included, comes back empty.
std::string Narrow(const wchar_t* wide) {
    char text[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return n > 0 ? std::string(text) : std::string();
}

// Asks by wide name, so the answer depends neither on the process's code page nor on the path
// conversion under test. Directories count as existing too.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns the SID in its "S-1-..." form, or an empty string on failure; the expected access list
// then has no user in it and cannot match a real one.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    // Holds the TOKEN_USER and, behind it, the SID it points to, so it must live until the SID is
    // converted. A SID takes at most 68 bytes, which leaves ample room.
    unsigned char buffer[256];
    DWORD size = sizeof buffer;
    wchar_t* text = nullptr;
    std::wstring sid;
    if (GetTokenInformation(token, TokenUser, buffer, size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid = text;
        // The system allocated the text with LocalAlloc; sid already has its own copy.
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// A scratch directory of its own (ending in '\'), removed with its files.
class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path would turn m_dir into "\", the root of the current drive.
        ASSERT_FALSE(m_scratch.Path().empty());
        m_dir = m_scratch.Path() + "\\";
    }

    ScratchDir m_scratch{"file-system-test-"};
    std::string m_dir;
};

TEST_F(FileSystemTest, RunDirectoryIsForThisUserOnlyAndInsideTmp) {
    TmpdirOverride tmp(m_dir);
    char run[kMaxPathBytes];
    ASSERT_TRUE(CreateRunDirectory(run)) << LastSystemError();
    std::string path = run;
    // Windows paths ignore case, so the system may spell the same directory differently from
    // m_dir.
    EXPECT_EQ(_strnicmp(path.c_str(), m_dir.c_str(), m_dir.size()), 0) << path;
    EXPECT_EQ(path.back(), '\\');

    // dacl will point into the block that descriptor owns, so only the descriptor is freed at the
    // end.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(Widen(run).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* sddl = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr));
    // Protected from inheritance, one entry: full control for this user.
    // Wine keeps no access list of its own here and reads back its default
    // one; the directory's Unix mode (0750 under Wine 8) is what guards it.
    std::wstring expected = L"D:P(A;OICI;FA;;;" + CurrentUserSid() + L")";
    // OICI in the expected string makes files and subdirectories created inside inherit the entry.
    // The comparison covers the whole string, so an additional entry would fail it too.
    if (!UnderWine()) {
        EXPECT_TRUE(expected == sddl) << Narrow(sddl);
    }
    LocalFree(sddl);
    LocalFree(descriptor);

    EXPECT_TRUE(RemoveEmptyDirectory(run));
    EXPECT_TRUE(EntriesIn(m_dir).empty());
}

TEST_F(FileSystemTest, RunDirectoryThatWouldNotFitIsRemovedAndReported) {
    // A temporary directory that leaves no room for the run directory's name.
    std::string deep = m_dir;
    while (deep.size() < kMaxPathBytes - 14) deep += "d";
    // CreateDirectoryA by default takes at most 247 characters, so this directory has to stay
    // below that while still crowding out the run directory. With a limit of 260, deep is 246
    // bytes, or 247 with the backslash, which leaves 13 for a name, its separator and the
    // terminator.
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    TmpdirOverride tmp(deep + "\\");
    char run[kMaxPathBytes];
    bool created = CreateRunDirectory(run);
    // Saved at once, since the calls behind the expectations could overwrite the thread's last
    // error.
    int error = LastSystemError();
    EXPECT_FALSE(created);
    EXPECT_EQ(error, kPathTooLongError);
    EXPECT_TRUE(EntriesIn(deep).empty());
}

TEST_F(FileSystemTest, TemporaryDirectoryOutsideCodePage936IsNamedByItsShortForm) {
    // Hangul has no code page 936 bytes.
    std::wstring foreign = Widen(m_dir.c_str()) + L"\xD55C\xAE00";
    ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
    wchar_t shortForm[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(foreign.c_str(), shortForm, MAX_PATH), 0u);
    SetEnvironmentVariableW(L"TMP", (foreign + L"\\").c_str());
    TmpdirOverride tmp(m_dir);  // gives TMP back when the test ends
    SetEnvironmentVariableW(L"TMP", (foreign + L"\\").c_str());
    char run[kMaxPathBytes];
    ASSERT_TRUE(CreateRunDirectory(run)) << LastSystemError();
    // Widen reads the bytes back as code page 936, so this holds only if run names the real
    // directory in that code page, without substitute characters for the Hangul.
    EXPECT_TRUE(Exists(Widen(run)));
    std::string file = std::string(run) + "\xD6\xD0.txt";
    // The returned file is a temporary that closes at the end of this statement, so the deletion
    // below meets no open handle.
    EXPECT_TRUE(CreateWritableFile(file.c_str()));
    EXPECT_TRUE(DeleteFileAt(file.c_str()));
    // Succeeds only once the directory is empty, so the file has to be deleted first.
    EXPECT_TRUE(RemoveEmptyDirectory(run));
}

TEST_F(FileSystemTest, NamesInCodePage936ReachTheirFilesWhateverTheSystemsCodePage) {
    ASSERT_TRUE(CreateDirectoryA((m_dir + "sub").c_str(), nullptr));
    struct {
        const char* name;     // code page 936 under m_dir
        const wchar_t* file;  // the file it names
    } cases[] = {
        {"sub\\a.txt", L"sub\\a.txt"},
        {"sub/b.txt", L"sub\\b.txt"},
        {"\xD6\xD0.txt", L"\x4E2D.txt"},
        // 0x5C as the second byte of a character is no separator.
        {"\x95\x5C.dll", L"\x661E.dll"},
        {"sub\\\x81\x5C", L"sub\\\x4E57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir + c.name;
        std::unique_ptr<WritableFile> file = CreateWritableFile(path.c_str());
        ASSERT_TRUE(file) << LastSystemError();
        ASSERT_TRUE(file->Write("x", 1));
        // While a handle stays open, Windows either refuses to delete the file or keeps its name
        // until the last handle closes, and the final check below would fail.
        file.reset();
        // The expected name is given in UTF-16, so a conversion by the system's own code page in
        // place of 936 would show up here as a missing file.
        EXPECT_TRUE(Exists(Widen(m_dir.c_str()) + c.file));
        EXPECT_TRUE(DeleteFileAt(path.c_str()));
        EXPECT_FALSE(Exists(Widen(m_dir.c_str()) + c.file));
    }
}

TEST_F(FileSystemTest, PathThatIsNotCodePage936NamesNoFile) {
    WriteFile(m_dir + "a", "keep");
    std::string path = m_dir + "a\x81";
    EXPECT_FALSE(CreateWritableFile(path.c_str()));
    // This is the code of a strict conversion; a lenient one would replace the lone lead byte and
    // go on to create a file under another name.
    EXPECT_EQ(LastSystemError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_FALSE(DeleteFileAt(path.c_str()));
    EXPECT_EQ(ReadFile(m_dir + "a"), "keep");
    EXPECT_EQ(EntriesIn(m_dir).size(), 1u);
}

TEST_F(FileSystemTest, WrittenFileIsTruncatedRewoundAndMappedAndAnEmptyOneIsNot) {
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
    // The mapping goes before the file it came from, and both before the read, so that ReadFile
    // opens the path with no handle of this test left on it.
    mapping.reset();
    file.reset();
    EXPECT_EQ(ReadFile(path), body);

    std::unique_ptr<WritableFile> empty = CreateWritableFile((m_dir + "empty").c_str());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->MapReadOnly());
    // Windows cannot create a mapping over a file of length 0 and reports this code, where the
    // POSIX counterpart gives EINVAL.
    EXPECT_EQ(LastSystemError(), ERROR_FILE_INVALID);
}

TEST_F(FileSystemTest, DeletingAMissingFileFails) {
    EXPECT_FALSE(DeleteFileAt((m_dir + "missing").c_str()));
    // The parent directory exists, so the system blames the file; a missing directory would give
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(LastSystemError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
