// Holds Wine's desktop up for the tests that share a prefix. Wine starts the
// desktop's own process for the first window a process makes, and ends it
// when the last process that uses it ends: tests started together on a busy
// machine each waited for it to start again, and one test's first window was
// not made at all. This program makes the first window, prints "desktop
// ready", and stays until `wineserver -k` ends it, or its own limit does.
#include <windows.h>

#include <cstdio>

namespace {

// Longer than any run of tests it holds the desktop for.
constexpr DWORD kHoldLimitMs = 60 * 60 * 1000;

}  // namespace

int main() {
    HWND window = GetDesktopWindow() ? CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0,
                                                       HWND_MESSAGE, nullptr, nullptr, nullptr)
                                     : nullptr;
    if (!window) {
        std::puts("no desktop");
        return 1;
    }
    std::puts("desktop ready");
    std::fflush(stdout);
    Sleep(kHoldLimitMs);
    return 0;
}
