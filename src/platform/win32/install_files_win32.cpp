#include <windows.h>

#include <cstring>
#include <string>

#include "platform/install_files.h"
#include "platform/win32/tree_removal.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/win32_handle.h"

namespace {

constexpr wchar_t kMarkSuffix[] = L".lock";
constexpr wchar_t kMarkPattern[] = L"upgrade-*.lock";
// What a mark holds, so that a file of another program is never taken for one.
constexpr char kMarkText[] = "upgrade run directory\n";

// A wide path with '\' only and no trailing separator. A long absolute path
// gets the prefix that lifts the MAX_PATH limit, as the private folder's paths
// are longer than the installed ones. Empty when `path` does not convert.
std::wstring Wide(const char* path) {
    std::wstring wide;
    if (!ToWide(path, &wide)) return std::wstring();
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
    const bool driveAbsolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    if (driveAbsolute && wide.size() >= MAX_PATH - 12) wide.insert(0, L"\\\\?\\");
    return wide;
}

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The mark is a file beside the run directory, open without any sharing while
// the run lives: a second opener is refused until the process is gone.
class Win32RunDirectoryHold : public RunDirectoryHold {
  public:
    Win32RunDirectoryHold(HANDLE mark, std::wstring path)
        : m_mark(std::make_unique<FileHandle>(mark)), m_path(std::move(path)) {}
    bool RemoveMark() override {
        m_mark.reset();
        return DeleteFileW(m_path.c_str()) != 0;
    }

  private:
    std::unique_ptr<FileHandle> m_mark;
    std::wstring m_path;
};

std::wstring TempRoot() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return std::wstring(buffer, length);
}

bool HoldsMarkText(HANDLE mark) {
    char text[sizeof kMarkText] = {};
    DWORD read = 0;
    return ReadFile(mark, text, sizeof text, &read, nullptr) && read == sizeof kMarkText - 1 &&
           std::strcmp(text, kMarkText) == 0;
}

// True when the run that made the mark is gone, and the mark is ours.
bool TakeAbandonedMark(const std::wstring& mark) {
    // A live run holds it open without sharing: this open then fails.
    const FileHandle held(CreateFileW(mark.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return held.Valid() && HoldsMarkText(held.Get());
}

void RemoveIfAbandoned(const std::wstring& mark) {
    const std::wstring dir =
        mark.substr(0, mark.size() - (sizeof kMarkSuffix / sizeof(wchar_t) - 1));
    if (TakeAbandonedMark(mark) && RemoveWideTree(dir)) DeleteFileW(mark.c_str());
}

}  // namespace

PathKind KindOfPath(const char* path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return PathKind::kUnknown;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? PathKind::kMissing : PathKind::kUnknown;
    }
    // Every reparse point is a link, whatever its kind: a junction, which any
    // user may make, leads anywhere as a symbolic link does.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kFile;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kFile;
}

bool MovePath(const char* from, const char* to) {
    const std::wstring wideFrom = Wide(from);
    const std::wstring wideTo = Wide(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail. A
    // running program or a loaded library can be renamed, not overwritten.
    return !wideFrom.empty() && !wideTo.empty() &&
           MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool MakeDirectory(const char* path) {
    const std::wstring wide = Wide(path);
    return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool RemoveEmptyDirectory(const char* path) {
    const std::wstring wide = Wide(path);
    return !wide.empty() && RemoveDirectoryW(wide.c_str()) != 0;
}

bool RemoveTree(const char* path) {
    const std::wstring wide = Wide(path);
    return !wide.empty() && RemoveWideTree(wide);
}

bool CopyFileDurably(const char* from, const char* to, const char*) {
    const std::wstring wideFrom = Wide(from);
    const std::wstring wideTo = Wide(to);
    if (wideFrom.empty() || wideTo.empty()) return false;
    if (!CopyFileW(wideFrom.c_str(), wideTo.c_str(), TRUE)) return false;
    const FileHandle copy(CreateFileW(wideTo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return copy.Valid() && FlushFileBuffers(copy.Get()) != 0;
}

bool MoveFileDurably(const char* from, const char* to, const char*) {
    const std::wstring wideFrom = Wide(from);
    if (wideFrom.empty()) return false;
    {
        // The reparse point itself is opened, never what it leads to.
        const FileHandle file(CreateFileW(wideFrom.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info)) return false;
        constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((info.dwFileAttributes & kNotPlain) != 0 || info.nNumberOfLinks != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (!FlushFileBuffers(file.Get())) return false;
    }
    return MovePath(from, to);
}

bool WriteFileAtomically(const char* path, const std::string& content) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return false;
    const std::wstring temp = wide + L".new";
    bool written = false;
    {
        const FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        written =
            WriteAll(file.Get(), content.data(), content.size()) && FlushFileBuffers(file.Get());
    }
    if (!written) {
        LastErrorKeeper keep;
        DeleteFileW(temp.c_str());
        return false;
    }
    return MoveFileExW(temp.c_str(), wide.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ReadSmallFile(const char* path, size_t maxBytes, std::string* content) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return false;
    // A link is opened itself, never followed.
    const FileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info)) return false;
    const bool regular =
        GetFileType(file.Get()) == FILE_TYPE_DISK &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (!regular || info.nFileSizeHigh != 0 || info.nFileSizeLow > maxBytes) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    content->clear();
    char buffer[4096];
    // Bounded even when the file grows while it is read.
    while (content->size() <= maxBytes) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        content->append(buffer, read);
    }
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
}

// Moves are made with MOVEFILE_WRITE_THROUGH, and the file system journals
// its own entries: there is nothing left to flush.
bool FlushDirectory(const char*) { return true; }

bool ListDirectory(const char* dir, std::vector<std::string>* names) {
    const std::wstring wide = Wide(dir);
    if (wide.empty()) return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    names->clear();
    do {
        std::string name;
        // A name code page 936 lacks cannot be one of ours.
        if (!IsDots(found.cFileName) && FromWide(found.cFileName, &name)) {
            names->push_back(std::move(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

std::unique_ptr<RunDirectoryHold> HoldRunDirectory(const char* runDir) {
    const std::wstring wide = Wide(runDir);
    if (wide.empty()) return nullptr;
    const std::wstring mark = wide + kMarkSuffix;
    const HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    auto hold = std::make_unique<Win32RunDirectoryHold>(file, mark);
    if (!WriteAll(file, kMarkText, sizeof kMarkText - 1)) {
        hold->RemoveMark();
        return nullptr;
    }
    return hold;
}

void RemoveAbandonedRunDirectories() {
    const std::wstring root = TempRoot();
    if (root.empty()) return;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((root + kMarkPattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> marks;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            marks.push_back(root + found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& mark : marks) RemoveIfAbandoned(mark);
}
