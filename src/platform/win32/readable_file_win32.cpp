/*
 * Opens a regular file on disk for reads at given offsets. OpenReadableFile checks the opened
 * handle rather than the path, so the checks and the later reads concern the same file, and the
 * size is fixed at that moment.
 */
#include <windows.h>

#include <memory>
#include <string>

#include "platform/readable_file.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/win32_handle.h"

namespace {

constexpr DWORD kLargestRead = 1 << 30;

class Win32ReadableFile : public ReadableFile {
  public:
    Win32ReadableFile(HANDLE file, uint64_t size) : m_file(file), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, unsigned char* into, size_t length) override {
        // ReadFile counts in 32 bits and may return less than asked, so a long read goes in pieces
        // of at most 1 GiB. Reaching the end of the file early fails, with `into` possibly part
        // filled.
        while (length > 0) {
            OVERLAPPED at = {};
            // The 64-bit offset is split into halves: 0x100000005 becomes 5 and 1.
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD ask = length < kLargestRead ? static_cast<DWORD>(length) : kLargestRead;
            DWORD got = 0;
            if (!ReadFile(m_file.Get(), into, ask, &got, &at) || got == 0) return false;
            into += got;
            offset += got;
            length -= got;
        }
        return true;
    }

  private:
    FileHandle m_file;
    uint64_t m_size;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenReadableFile(const char* path) {
    std::wstring wide;
    if (!ToWide(path, &wide)) return nullptr;
    // Sharing no write access keeps the copy as it was checked while it is open.
    FileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid() || GetFileType(file.Get()) != FILE_TYPE_DISK) return nullptr;
    BY_HANDLE_FILE_INFORMATION info = {};
    // The open does not follow a link, so a link shows up here as a reparse point and is refused.
    if (!GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return nullptr;
    }
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return std::make_unique<Win32ReadableFile>(file.Release(), size);
}
