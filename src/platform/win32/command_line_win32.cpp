#include <windows.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/win32/wide_path.h"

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
    // Not inherited by the program opened after success.
    return _wfopen(wide.c_str(), L"abN");
}
