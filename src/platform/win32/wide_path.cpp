#include "platform/win32/wide_path.h"

#include <vector>

namespace {

constexpr UINT kCodePage936 = 936;

}  // namespace

bool ToWide(const char* cp936, std::wstring* wide) {
    wide->clear();
    if (cp936[0] == '\0') return true;
    int length = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, cp936, -1, nullptr, 0);
    if (length <= 0) return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(length));
    if (MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, cp936, -1, buffer.data(), length) !=
        length) {
        return false;
    }
    wide->assign(buffer.data());
    return true;
}

bool FromWide(const std::wstring& wide, std::string* cp936) {
    cp936->clear();
    if (wide.empty()) return true;
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr,
                                     0, nullptr, &usedDefault);
    if (length <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(length));
    if (WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, buffer.data(),
                            length, nullptr, &usedDefault) != length) {
        return false;
    }
    if (usedDefault) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    cp936->assign(buffer.data());
    return true;
}

bool FromWidePath(const std::wstring& path, std::string* cp936) {
    if (FromWide(path, cp936)) return true;
    DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0) return false;
    std::vector<wchar_t> shortPath(length);
    DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), length);
    if (written == 0 || written >= length) return false;
    if (FromWide(shortPath.data(), cp936)) return true;
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}
