// Ends the Windows session for one window, as the system does at logoff: asks
// the window whose caption is the first argument (or whose class is, given as
// "class:NAME") whether the session may end,
// then tells it that it ends. With a second argument, "cancelled", tells it
// instead that the session goes on, as when another program refused the end.
// Prints the answer.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && !(argc == 3 && std::wcscmp(argv[2], L"cancelled") == 0)) return 2;
    const bool cancelled = argc == 3;
    const wchar_t* byClass = std::wcsncmp(argv[1], L"class:", 6) == 0 ? argv[1] + 6 : nullptr;
    HWND window = byClass ? FindWindowW(byClass, nullptr) : FindWindowW(nullptr, argv[1]);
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
    SendMessageTimeoutW(window, WM_ENDSESSION, allowed && !cancelled ? TRUE : FALSE,
                        ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, nullptr);
    std::puts(allowed ? "allowed" : "refused");
    return 0;
}
