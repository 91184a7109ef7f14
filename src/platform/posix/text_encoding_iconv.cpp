/*
 * Converts text between code page 936, UTF-8 and UTF-16 through iconv. The public functions pick
 * the encodings and the string type, and Convert drains the input through one stack buffer. No
 * failure is reported: the caller gets what was converted up to then, or an empty string when
 * iconv_open fails.
 */
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace {

// Converts a NUL-terminated text; bytes that do not convert end the text.
template <typename String>
String Convert(const char* to, const char* from, const char* text) {
    String result;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return result;
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(reinterpret_cast<typename String::const_pointer>(buffer),
                      (sizeof buffer - outLeft) / sizeof(typename String::value_type));
        // E2BIG means the buffer is full, not that the input is bad: the next round goes on from
        // where `in` now points.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    iconv_close(cd);
    return result;
}

}  // namespace

std::string Cp936ToUtf8(const char* text) { return Convert<std::string>("UTF-8", "CP936", text); }

std::u16string Cp936ToUtf16(const char* text) {
    return Convert<std::u16string>("UTF-16LE", "CP936", text);
}

std::string Utf8ToCp936(const char* text) { return Convert<std::string>("CP936", "UTF-8", text); }
