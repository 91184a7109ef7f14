#include "platform/posix/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/text_encoding.h"

namespace {

// The converter stops at the first byte it cannot convert; converting back
// tells a whole conversion from a cut one.
bool Converted(const std::string& from, const std::string& to, std::string (*back)(const char*)) {
    if (back(to.c_str()) == from) return true;
    errno = EILSEQ;
    return false;
}

}  // namespace

bool ToNativePath(const char* cp936, std::string* native) {
    std::string utf8 = Cp936ToUtf8(cp936);
    if (!Converted(cp936, utf8, Utf8ToCp936)) return false;
    // In UTF-8 the byte 0x5C is always a backslash, never half of a character.
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    *native = std::move(utf8);
    return true;
}

bool FromNativePath(const char* native, std::string* cp936) {
    std::string converted = Utf8ToCp936(native);
    if (!Converted(native, converted, Cp936ToUtf8)) return false;
    *cp936 = std::move(converted);
    return true;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TempDirectoryRoot() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && dir[0] == '/') return dir;
    return "/tmp";
}
