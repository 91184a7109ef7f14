/*
 * Turns a code page 936 address into the ASCII form that a request carries, and tests URL schemes.
 */
#include "platform/posix/request_url.h"

#include <strings.h>

#include "platform/posix/native_path.h"

bool ToRequestUrl(const char* cp936, std::string* url) {
    std::string utf8;
    if (!ToNativePath(cp936, &utf8)) return false;
    static const char kHex[] = "0123456789ABCDEF";
    url->clear();
    for (unsigned char c : utf8) {
        // A space becomes "%20" and the byte 0xE4 "%E4". A '%' passes unchanged, so escapes
        // already present are not encoded twice.
        if (c > 0x20 && c < 0x7F) {
            url->push_back(static_cast<char>(c));
        } else {
            url->push_back('%');
            url->push_back(kHex[c >> 4]);
            url->push_back(kHex[c & 0xF]);
        }
    }
    return true;
}

bool IsHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || IsHttpsUrl(url);
}

bool IsHttpsUrl(const std::string& url) { return strncasecmp(url.c_str(), "https://", 8) == 0; }
