#include <windows.h>

#include <cstring>
#include <string>

#include "platform/install_files.h"

namespace {

constexpr UINT kCodePage936 = 936;
constexpr wchar_t kMarkSuffix[] = L".lock";
constexpr wchar_t kMarkPattern[] = L"upgrade-*.lock";
// What a mark holds, so that a file of another program is never taken for one.
constexpr char kMarkText[] = "upgrade run directory\n";

// Code page 936 bytes to a wide path with '\' only. A long absolute path gets
// the prefix that lifts the MAX_PATH limit, as the private folder's paths are
// longer than the installed ones.
std::wstring Wide(const char* path) {
    const int length =
        MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, path, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
    const bool driveAbsolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    if (driveAbsolute && wide.size() >= MAX_PATH - 12) wide.insert(0, L"\\\\?\\");
    return wide;
}

// False for a name code page 936 lacks: it cannot be one of ours.
bool Narrow(const wchar_t* wide, std::string* out) {
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0,
                                           nullptr, &lossy);
    if (length <= 1 || lossy) return false;
    out->assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide, -1, &(*out)[0], length, nullptr,
                        nullptr);
    out->resize(static_cast<size_t>(length - 1));
    return true;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Close() {
        if (!Valid()) return;
        const DWORD saved = GetLastError();
        CloseHandle(m_handle);
        SetLastError(saved);
        m_handle = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE m_handle;
};

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool RemoveWideTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;
    bool removed = true;
    // A junction or directory link goes itself; what it points to stays.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (IsDots(found.cFileName)) continue;
                removed = RemoveWideTree(path + L"\\" + found.cFileName) && removed;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    return RemoveDirectoryW(path.c_str()) != 0 && removed;
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// The mark is a file beside the run directory, open without any sharing while
// the run lives: a second opener is refused until the process is gone.
class Win32RunDirectoryHold : public RunDirectoryHold {
  public:
    Win32RunDirectoryHold(HANDLE mark, std::wstring path) : m_mark(mark), m_path(std::move(path)) {}
    bool RemoveMark() override {
        m_mark.Close();
        return DeleteFileW(m_path.c_str()) != 0;
    }

  private:
    Handle m_mark;
    std::wstring m_path;
};

std::wstring TempRoot() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return std::wstring(buffer, length);
}

void RemoveIfAbandoned(const std::wstring& mark) {
    const std::wstring dir =
        mark.substr(0, mark.size() - (sizeof kMarkSuffix / sizeof(wchar_t) - 1));
    Handle held(CreateFileW(mark.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.Valid()) return;  // a live run holds it
    if (!RemoveWideTree(dir)) return;
    held.Close();
    DeleteFileW(mark.c_str());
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
    Handle copy(CreateFileW(wideTo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return copy.Valid() && FlushFileBuffers(copy.Get()) != 0;
}

bool WriteFileAtomically(const char* path, const std::string& content) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return false;
    const std::wstring temp = wide + L".new";
    {
        Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        if (!WriteAll(file.Get(), content.data(), content.size()) ||
            !FlushFileBuffers(file.Get())) {
            file.Close();
            DeleteFileW(temp.c_str());
            return false;
        }
    }
    return MoveFileExW(temp.c_str(), wide.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ReadSmallFile(const char* path, std::string* content) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return false;
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    content->clear();
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        content->append(buffer, read);
    }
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
        if (!IsDots(found.cFileName) && Narrow(found.cFileName, &name)) {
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
