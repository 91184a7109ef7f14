/*
 * Runs a program and waits, without a time limit, for its exit code. The UTF-8 arguments are
 * widened, quoted and joined into the single command line that Windows takes; a failure to start
 * or to wait is reported with the system's text for the error.
 */
#include <windows.h>

#include "platform/program_run.h"
#include "platform/win32/win32_handle.h"

namespace {

std::wstring Utf8ToWide(const std::string& text) {
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

// One argument as the C runtime's parser reads it back: quoted, with the
// backslashes before a quote (or before the closing quote) doubled.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether they need doubling: one
        // before a quote becomes three, two that escape to a backslash and one for the quote,
        // while one before a letter stays single.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

std::string SystemMessage(DWORD code) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    return text[0] != '\0' ? text : "error " + std::to_string(code);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args) {
    std::wstring commandLine;
    for (const std::string& arg : args) {
        // An empty argument still adds a pair of quotes, so it keeps its position.
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Utf8ToWide(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ProgramRun run;
    // CreateProcessW may write to the command line, hence the mutable buffer. With no application
    // name given, it finds the program from the first quoted argument.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        run.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? ProgramRun::Outcome::kNotFound
                          : ProgramRun::Outcome::kNotStarted;
        run.error = SystemMessage(error);
        return run;
    }
    FileHandle processHandle(process.hProcess);
    FileHandle threadHandle(process.hThread);
    DWORD exitCode = 0;
    if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.Get(), &exitCode)) {
        run.error = SystemMessage(GetLastError());
        return run;
    }
    run.outcome = ProgramRun::Outcome::kExited;
    run.exitCode = int(exitCode);
    return run;
}
