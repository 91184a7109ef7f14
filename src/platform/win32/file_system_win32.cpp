#include <windows.h>
// Needs the declarations of windows.h before it.
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/win32_handle.h"

const char kNativeDirSeparator = '\\';
const int kPathTooLongError = ERROR_FILENAME_EXCED_RANGE;

namespace {

constexpr int kNameAttempts = 100;

bool ToWidePath(const char* path, std::wstring* wide) {
    if (ToWide(path, wide)) return true;
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

std::wstring RandomSuffix() {
    static std::random_device seed;
    static std::mt19937 random(seed());
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring suffix;
    uint32_t value = random();
    for (int i = 0; i < 8; ++i, value >>= 4) suffix.push_back(kHex[value & 0xF]);
    return suffix;
}

class MappedView : public FileView {
  public:
    // The view starts `skip` bytes before the part asked for, where the system lets it start.
    MappedView(const void* mapped, size_t skip, uint32_t size)
        : m_mapped(mapped), m_skip(skip), m_size(size) {}
    ~MappedView() override {
        LastErrorKeeper keep;
        UnmapViewOfFile(m_mapped);
    }
    const unsigned char* Data() const override {
        return static_cast<const unsigned char*>(m_mapped) + m_skip;
    }
    uint32_t Size() const override { return m_size; }

  private:
    const void* m_mapped;
    size_t m_skip;
    uint32_t m_size;
};

class Win32FileMapping : public FileMapping {
  public:
    Win32FileMapping(HANDLE mapping, uint32_t size) : m_mapping(mapping), m_size(size) {}
    uint32_t Size() const override { return m_size; }

    std::unique_ptr<FileView> MapView(uint32_t offset, uint32_t size) override {
        if (size == 0 || offset > m_size || size > m_size - offset) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t skip = offset % system.dwAllocationGranularity;
        const void* mapped = MapViewOfFile(m_mapping.Get(), FILE_MAP_READ, 0,
                                           static_cast<DWORD>(offset - skip), skip + size);
        if (!mapped) return nullptr;
        return std::make_unique<MappedView>(mapped, skip, size);
    }

  private:
    FileHandle m_mapping;
    uint32_t m_size;
};

class Win32WritableFile : public WritableFile {
  public:
    explicit Win32WritableFile(HANDLE file) : m_file(file) {}

    bool Write(const void* data, uint32_t size) override {
        return WriteAll(m_file.Get(), static_cast<const char*>(data), size);
    }
    // Nothing is buffered here, and a run's temporary file needs no durability of its own:
    // the installation's copy reaches the disk before it replaces anything.
    bool Flush() override { return true; }
    bool Rewind() override {
        LARGE_INTEGER start{};
        return SetFilePointerEx(m_file.Get(), start, nullptr, FILE_BEGIN) != 0;
    }
    bool Truncate() override { return Rewind() && SetEndOfFile(m_file.Get()); }

    std::unique_ptr<FileMapping> MapReadOnly() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_file.Get(), &size)) return nullptr;
        if (size.QuadPart > static_cast<LONGLONG>(UINT32_MAX)) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return nullptr;
        }
        // An empty file cannot be mapped: the system refuses it with its own code.
        const HANDLE mapping =
            CreateFileMappingW(m_file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) return nullptr;
        return std::make_unique<Win32FileMapping>(mapping, static_cast<uint32_t>(size.QuadPart));
    }

  private:
    FileHandle m_file;
};

// Full control for the user running this process, for nobody else, and no
// permission inherited from the parent directory.
class OwnerOnlySecurity {
  public:
    OwnerOnlySecurity() {
        std::wstring sid = CurrentUserSid();
        if (sid.empty()) return;
        std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &m_descriptor, nullptr)) {
            m_attributes.nLength = sizeof m_attributes;
            m_attributes.lpSecurityDescriptor = m_descriptor;
            m_attributes.bInheritHandle = FALSE;
        }
    }
    ~OwnerOnlySecurity() {
        LastErrorKeeper keep;
        if (m_descriptor) LocalFree(m_descriptor);
    }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // Null when the descriptor could not be built.
    SECURITY_ATTRIBUTES* Attributes() { return m_descriptor ? &m_attributes : nullptr; }

  private:
    static std::wstring CurrentUserSid() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
        FileHandle owner(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            return std::wstring();
        }
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                    &text)) {
            return std::wstring();
        }
        std::wstring sid = text;
        LocalFree(text);
        return sid;
    }

    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

std::wstring TempDirectoryRoot() {
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, path);
    if (length > MAX_PATH) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return path;
}

// Creates a new directory below `root` (which ends in a separator) that only
// this user can enter; its path, ending in a separator, goes to *created.
bool CreatePrivateDirectory(const std::wstring& root, std::wstring* created) {
    OwnerOnlySecurity security;
    if (!security.Attributes()) return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::wstring dir = root + L"upgrade-" + RandomSuffix();
        if (CreateDirectoryW(dir.c_str(), security.Attributes())) {
            *created = dir + L"\\";
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

}  // namespace

int LastSystemError() { return static_cast<int>(GetLastError()); }

bool CreateRunDirectory(char (&out)[kMaxPathBytes]) {
    std::wstring root = TempDirectoryRoot();
    std::wstring dir;
    if (root.empty() || !CreatePrivateDirectory(root, &dir)) return false;
    std::string path;
    bool usable = FromWidePath(dir, &path);
    if (usable && path.size() >= kMaxPathBytes) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        usable = false;
    }
    if (!usable) {
        LastErrorKeeper keep;
        RemoveDirectoryW(dir.c_str());
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::unique_ptr<WritableFile> CreateWritableFile(const char* path) {
    std::wstring wide;
    if (!ToWidePath(path, &wide)) return nullptr;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32WritableFile>(file);
}

// A regular file: no directory, and no reparse point, which leads elsewhere
// as a link does.
bool IsPlainDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        return false;
    }
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A second name may be a hard link from outside: writing would change that file.
    return (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1 &&
           info.nFileSizeHigh == 0;
}

std::unique_ptr<WritableFile> OpenFileToContinue(const char* path, uint32_t* size) {
    std::wstring wide;
    if (!ToWidePath(path, &wide)) return nullptr;
    // The reparse point itself is opened, never what it leads to.
    HANDLE opened =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return nullptr;
    FileHandle file(opened);
    if (!IsPlainDiskFile(opened)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LARGE_INTEGER end{};
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(opened, none, &end, FILE_END)) return nullptr;
    // A size beyond 32 bits would be taken modulo 2^32, as a shorter file.
    if (end.QuadPart > static_cast<LONGLONG>(UINT32_MAX)) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return nullptr;
    }
    *size = static_cast<uint32_t>(end.QuadPart);
    return std::make_unique<Win32WritableFile>(file.Release());
}

bool DeleteFileAt(const char* path) {
    std::wstring wide;
    return ToWidePath(path, &wide) && DeleteFileW(wide.c_str());
}

bool NamesOneFile(const char* a, const char* b) {
    std::wstring wideA, wideB;
    // A name that does not convert names no file; its bytes decide.
    if (!ToWide(a, &wideA) || !ToWide(b, &wideB)) return std::strcmp(a, b) == 0;
    for (std::wstring* wide : {&wideA, &wideB}) {
        std::replace(wide->begin(), wide->end(), L'/', L'\\');
    }
    // Ordinal and ignoring case, as NTFS compares names, whatever the user's locale.
    return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}
