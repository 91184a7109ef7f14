#include <windows.h>

#include <string>

#include "platform/notify.h"
#include "platform/win32/wide_path.h"

uint32_t RegisterNotification(const char* name) {
    std::wstring wide;
    if (!ToWide(name, &wide)) return 0;
    return RegisterWindowMessageW(wide.c_str());
}

bool PostNotification(NotifyTarget target, uint32_t id, intptr_t value) {
    // A message number of 0 is a failed registration, never one of ours.
    if (id == 0) return false;
    return PostMessageW(static_cast<HWND>(target), id, 0, static_cast<LPARAM>(value)) != 0;
}

bool IsNotifyTargetAlive(NotifyTarget target) {
    return target != nullptr && IsWindow(static_cast<HWND>(target));
}
