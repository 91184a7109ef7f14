#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "platform/program_directory.h"
#include "platform/win32/wide_path.h"

namespace {

// `dir` followed by `name`, with a separator between them.
bool WidePathIn(const char* dir, const wchar_t* name, std::wstring* wide) {
    if (!ToWide(dir, wide)) return false;
    if (!wide->empty() && wide->back() != L'\\' && wide->back() != L'/') wide->push_back(L'\\');
    wide->append(name);
    return true;
}

// A byte-range lock on a file in the directory, which the system releases
// when the process ends, however it ends. Wine makes it a lock of the host
// system, so it holds between Wine programs under different Wine servers
// (another prefix, another TMPDIR) too, where a sharing mode or a named mutex
// does not: those live inside one server. The file stays, so that every
// upgrader meets the same one.
class LockedFile : public DirectoryLock {
  public:
    explicit LockedFile(HANDLE handle) : m_handle(handle) {}
    ~LockedFile() override { CloseHandle(m_handle); }

  private:
    HANDLE m_handle;
};

}  // namespace

LockResult LockDirectory(const char* dir, std::unique_ptr<DirectoryLock>* lock) {
    std::wstring path;
    if (!WidePathIn(dir, L"upgrade.lock", &path)) return LockResult::kUnavailable;
    // Shared with other upgraders, but nobody may delete it while it is held.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LockResult::kUnavailable;
    OVERLAPPED start{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(handle);
        return held ? LockResult::kHeldElsewhere : LockResult::kUnavailable;
    }
    *lock = std::make_unique<LockedFile>(handle);
    return LockResult::kLocked;
}

bool CanCreateFileIn(const char* dir) {
    const std::wstring name = L"upgrade-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    std::wstring path;
    if (!WidePathIn(dir, name.c_str(), &path)) return false;
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

std::FILE* OpenRegularFileForReading(const char* path) {
    std::wstring wide;
    if (!ToWide(path, &wide)) return nullptr;
    // A directory does not open without backup semantics; a device or a pipe
    // is told apart by its type.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return file;
}
