#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/win32_handle.h"

namespace {

const char* const kPrefixes[] = {"/", "-", "--"};

}  // namespace

const SwitchSyntax kSwitchSyntax{kPrefixes, 3, true};

void ReportUsage(const char* text, const char* caption, bool isError, bool quiet) {
    std::wstring wideText;
    std::wstring wideCaption;
    if (quiet || !ToWide(text, &wideText) || !ToWide(caption, &wideCaption)) return;
    MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(),
                MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::FILE* OpenFileForAppending(const std::string& path) {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 1) return nullptr;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    // Not inherited by the program opened after success. Only a file on a
    // disk or a character device (NUL, CON) takes the log: a named pipe in
    // its place is no place a log is kept.
    FileHandle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return nullptr;
    const DWORD type = GetFileType(file.Get());
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_APPEND | _O_BINARY);
    if (fd < 0) return nullptr;
    file.Release();
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream) _close(fd);
    return stream;
}
