// The MD5 of a text as the lists spell it: 32 upper-case hexadecimal digits;
// and as the names of the store's entries and the patch folder spell it.
#pragma once

#include <cctype>
#include <string>

#include "util/md5.h"

inline std::string Md5HexOf(const std::string& content) {
    unsigned char digest[16];
    DigestBuffer(reinterpret_cast<const unsigned char*>(content.data()),
                 static_cast<uint32_t>(content.size()), digest);
    char hex[33];
    BytesToHex(hex, digest, 16);
    return hex;
}

inline std::string LowerMd5HexOf(const std::string& content) {
    std::string hex = Md5HexOf(content);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}
