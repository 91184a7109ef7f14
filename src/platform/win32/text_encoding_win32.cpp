#include <windows.h>

#include "platform/text_encoding.h"

namespace {

constexpr UINT kCodePage936 = 936;

std::wstring ToWide(UINT codePage, const char* text) {
    int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int length = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(length - 1));
    return bytes;
}

}  // namespace

std::string Cp936ToUtf8(const char* text) { return FromWide(CP_UTF8, ToWide(kCodePage936, text)); }

std::u16string Cp936ToUtf16(const char* text) {
    std::wstring wide = ToWide(kCodePage936, text);
    return std::u16string(wide.begin(), wide.end());
}

std::string Utf8ToCp936(const char* text) { return FromWide(kCodePage936, ToWide(CP_UTF8, text)); }
