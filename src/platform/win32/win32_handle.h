// Owners of kernel handles that close them when they go, and whole-buffer writes.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/win32/wide_path.h"

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~FileHandle() {
        LastErrorKeeper keep;
        if (Valid()) CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    HANDLE Release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE m_handle;
};

// Writes all `size` bytes, in pieces a single WriteFile can take.
bool WriteAll(HANDLE file, const char* data, size_t size);
