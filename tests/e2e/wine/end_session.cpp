// Ends the Windows session for one window, as the system does at logoff: asks
// the window whose caption is the argument whether the session may end, then
// tells it that it ends. Prints the answer.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::puts("no such window");
        return 1;
    }
    DWORD_PTR allowed = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                             10000, &allowed)) {
        std::puts("no answer");
        return 1;
    }
    // The window may be gone by now: the session's end needs no answer.
    SendMessageTimeoutW(window, WM_ENDSESSION, allowed ? TRUE : FALSE, ENDSESSION_LOGOFF,
                        SMTO_ABORTIFHUNG, 10000, nullptr);
    std::puts(allowed ? "allowed" : "refused");
    return 0;
}
