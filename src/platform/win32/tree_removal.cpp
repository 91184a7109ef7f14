#include "platform/win32/tree_removal.h"

#include <windows.h>
// Needs the declarations of windows.h before it.
#include <winternl.h>

#include <vector>

#include "platform/win32/win32_handle.h"

namespace {

// Deeper than any tree of ours; a planted deeper one is left.
constexpr int kMaxDepth = 64;
constexpr ACCESS_MASK kAccess =
    DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kListingBytes = 64 * 1024;

struct Child {
    std::wstring name;
    DWORD attributes;
};

bool IsDots(const std::wstring& name) { return name == L"." || name == L".."; }

bool IsFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The children of the open `folder`, listed through its handle.
bool ListChildren(HANDLE folder, std::vector<Child>* children) {
    std::vector<unsigned char> buffer(kListingBytes);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer.data(), kListingBytes)) {
        kind = FileIdBothDirectoryInfo;
        for (size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(&buffer[at]);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!IsDots(name)) children->push_back({std::move(name), entry->FileAttributes});
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// `name` in the open `folder`: the reparse point itself, never where it leads.
HANDLE OpenChild(HANDLE folder, const std::wstring& name) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE child = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(
        &child, kAccess, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
        nullptr, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return child;
}

bool Attributes(HANDLE file, DWORD* attributes) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    *attributes = info.dwFileAttributes;
    return true;
}

// Deletes what the handle holds open once the handle closes.
bool MarkDeleted(HANDLE file, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool RemoveOpened(HANDLE file, DWORD listedAttributes, int depth);

bool RemoveChildren(HANDLE folder, int depth) {
    std::vector<Child> children;
    bool removed = ListChildren(folder, &children);
    for (const Child& child : children) {
        const FileHandle opened(OpenChild(folder, child.name));
        if (!opened.Valid()) {
            const DWORD error = GetLastError();
            removed = removed && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
            continue;
        }
        removed = RemoveOpened(opened.Get(), child.attributes, depth + 1) && removed;
    }
    return removed;
}

// A folder is emptied through its handle only when both its listing and the
// handle say it is a folder and no reparse point.
bool RemoveOpened(HANDLE file, DWORD listedAttributes, int depth) {
    DWORD attributes = 0;
    if (!Attributes(file, &attributes)) return false;
    bool emptied = true;
    if (IsFolder(attributes) && IsFolder(listedAttributes)) {
        if (depth >= kMaxDepth) return false;
        emptied = RemoveChildren(file, depth);
    }
    return MarkDeleted(file, attributes) && emptied;
}

}  // namespace

bool RemoveWideTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const FileHandle top(CreateFileW(path.c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    return top.Valid() && RemoveOpened(top.Get(), attributes, 0);
}
