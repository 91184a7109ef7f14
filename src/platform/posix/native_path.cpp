#include "platform/posix/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/text_encoding.h"

namespace {

// The converter stops at the first byte it cannot convert; converting back
// tells a whole conversion from a cut one.
bool Converted(const std::string& from, const std::string& to, std::string (*back)(const char*)) {
    if (back(to.c_str()) == from) return true;
    errno = EILSEQ;
    return false;
}

bool WholeToCp936(const std::string& native, std::string* cp936) {
    if (Utf8ToCp936Strict(native, cp936, nullptr)) return true;
    errno = EILSEQ;
    return false;
}

bool WholeToNative(const std::string& cp936, std::string* native) {
    std::string utf8;
    if (!ToUtf8Text(cp936, &utf8)) return false;
    // In UTF-8 the byte 0x5C is always a backslash, never half of a character.
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    *native = std::move(utf8);
    return true;
}

// The directory with '?' for every character that code page 936 lacks.
std::string StandIn(const std::string& dir) {
    std::string standIn;
    for (size_t i = 0; i < dir.size();) {
        const std::string character =
            dir.substr(i, Utf8SequenceLength(static_cast<unsigned char>(dir[i])));
        std::string converted;
        standIn += WholeToCp936(character, &converted) ? converted : "?";
        i += character.size();
    }
    return standIn;
}

// A directory that the system handed out (the program's, the run's) whose
// path code page 936 cannot hold. Inside the program it goes by a stand-in,
// and every path that starts with the stand-in leads back to it.
struct DirectoryAlias {
    std::string cp936;   // ends in '/'
    std::string native;  // ends in '/'
};

std::mutex g_aliasMutex;
std::vector<DirectoryAlias> g_aliases;

bool AliasFor(const std::string& nativeDir, std::string* cp936) {
    std::lock_guard<std::mutex> lock(g_aliasMutex);
    const std::string standIn = StandIn(nativeDir);
    for (const DirectoryAlias& alias : g_aliases) {
        if (alias.cp936 != standIn) continue;
        // Two directories that differ only where code page 936 is blind.
        if (alias.native != nativeDir) {
            errno = EILSEQ;
            return false;
        }
        *cp936 = standIn;
        return true;
    }
    g_aliases.push_back({standIn, nativeDir});
    *cp936 = standIn;
    return true;
}

// Moves the longest stand-in that `path` starts with into *prefix, as the
// directory it stands for.
void TakeAliasedPrefix(std::string* path, std::string* prefix) {
    std::lock_guard<std::mutex> lock(g_aliasMutex);
    const DirectoryAlias* longest = nullptr;
    for (const DirectoryAlias& alias : g_aliases) {
        if (path->compare(0, alias.cp936.size(), alias.cp936) == 0 &&
            (!longest || alias.cp936.size() > longest->cp936.size())) {
            longest = &alias;
        }
    }
    if (!longest) return;
    path->erase(0, longest->cp936.size());
    *prefix = longest->native;
}

}  // namespace

bool ToUtf8Text(const std::string& cp936, std::string* utf8) {
    std::string converted = Cp936ToUtf8(cp936.c_str());
    if (!Converted(cp936, converted, Utf8ToCp936)) return false;
    *utf8 = std::move(converted);
    return true;
}

bool ToNativePath(const char* cp936, std::string* native) {
    std::string path = cp936;
    std::string prefix;
    TakeAliasedPrefix(&path, &prefix);
    if (!WholeToNative(path, native)) return false;
    native->insert(0, prefix);
    return true;
}

bool FromNativePath(const char* native, std::string* cp936) {
    const std::string path = native;
    if (WholeToCp936(path, cp936)) return true;
    // Only the directory may go by a stand-in: the file names must be real.
    const size_t slash = path.rfind('/');
    std::string dir, leaf;
    if (slash == std::string::npos || !WholeToCp936(path.substr(slash + 1), &leaf) ||
        !AliasFor(path.substr(0, slash + 1), &dir)) {
        errno = EILSEQ;
        return false;
    }
    *cp936 = dir + leaf;
    return true;
}

std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TempDirectoryRoot() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && dir[0] == '/') return dir;
    return "/tmp";
}
