/*
 * Builds the percent-encoded form of a request URL and tells http and https URLs by their prefix.
 * The functions share no state, and letter case is folded for ASCII alone, whatever the locale.
 */
#include "platform/request_url.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must be in lower case, since the text's side alone is folded.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || LowerAscii(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string EncodeRequestUrl(const std::string& utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    // Unsigned, so that a byte from 0x80 up gives table indexes from 0 to 15: 0xE4 becomes "%E4",
    // a space "%20".
    for (unsigned char c : utf8) {
        // In UTF-8 the byte 0x5C is always a backslash, never half of a character.
        if (c == '\\') {
            url.push_back('/');
        } else if (c > 0x20 && c < 0x7F) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 0xF]);
        }
    }
    return url;
}

bool IsHttpUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || IsHttpsUrl(url);
}

bool IsHttpsUrl(const std::string& url) { return StartsWithNoCase(url, "https://"); }
