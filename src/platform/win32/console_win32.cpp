/*
 * Gives the program UTF-8 arguments and UTF-8 console output. Arguments come from the system's
 * wide command line, because argv has already been converted to the ANSI code page.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "platform/console.h"

namespace {

struct LocalFreer {
    void operator()(wchar_t** memory) const { LocalFree(memory); }
};

std::string ToUtf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the closing NUL: "abc" gives 4 and is trimmed to 3 below, 1 is an empty
    // text and 0 a failure.
    if (length <= 1) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length - 1));
    return utf8;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) arguments.push_back(ToUtf8(wide.get()[i]));
    return arguments;
}

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    // Binary mode keeps "\n" from being written as "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // This call fails for a file or a pipe, which tells redirected output from a console.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
