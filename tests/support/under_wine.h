// Where the Windows tests meet a difference between Wine and Windows itself,
// they name it and expect each system's own behaviour.
#pragma once

#ifdef _WIN32
#include <windows.h>

inline bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif
