// The MD5 of a text as the lists spell it: 32 upper-case hexadecimal digits.
#pragma once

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
