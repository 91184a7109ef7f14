#include <windows.h>
// Needs the declarations of windows.h before it.
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/win32/wide_path.h"

namespace {

// The longest path the W functions take.
constexpr DWORD kMaxWidePath = 32768;

bool GetModuleWidePath(std::wstring* path) {
    std::vector<wchar_t> buffer(kMaxWidePath);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), kMaxWidePath);
    if (length == 0 || length >= kMaxWidePath) return false;
    path->assign(buffer.data(), length);
    return true;
}

bool GetModuleCp936Path(std::string* path) {
    std::wstring wide;
    return GetModuleWidePath(&wide) && FromWidePath(wide, path);
}

}  // namespace

bool GetModulePath(char* out, size_t size) {
    std::string path;
    if (!GetModuleCp936Path(&path) || path.size() >= size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::string GetModuleBaseName() {
    std::string path;
    std::wstring wide;
    // Cut from the path the program reports for itself, so that a name
    // outside code page 936 comes out in its short form.
    if (!GetModuleCp936Path(&path) || !ToWide(path.c_str(), &wide)) return std::string();
    size_t separator = wide.find_last_of(L"\\/");
    if (separator != std::wstring::npos) wide.erase(0, separator + 1);
    size_t dot = wide.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) wide.erase(dot);
    std::string name;
    return FromWide(wide, &name) ? name : std::string();
}

bool ShellOpen(NotifyTarget owner, const char* path) {
    std::wstring wide;
    if (!ToWide(path, &wide)) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = owner ? 0 : SEE_MASK_FLAG_NO_UI;
    info.hwnd = static_cast<HWND>(owner);
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}
