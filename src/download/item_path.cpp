/*
 * Joins directories with item names and makes the subdirectories a name needs, working on bytes of
 * text that may hold double-byte characters.
 */
#include "download/item_path.h"

#include <cstdio>

#include "platform/install_files.h"
#include "util/text.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool ComposeItemPath(char (&out)[kMaxPathBytes], const char* directory, const char* name) {
    const int length = std::snprintf(out, sizeof out, "%s%s", directory, name);
    // snprintf returns the length the whole path needs without its NUL, so a result equal to
    // kMaxPathBytes means the path was cut.
    return length >= 0 && length < kMaxPathBytes;
}

std::vector<std::string> DirectoriesOf(const std::string& name) {
    std::vector<std::string> dirs;
    for (size_t i = 0; i < name.size(); ++i) {
        // The second byte of a double-byte character may look like '\'.
        if (IsLeadByte(static_cast<unsigned char>(name[i]))) {
            ++i;
        } else if (IsSeparator(name[i]) && i > 0) {
            // For "a/b/c.dll", i = 1 gives "a" and i = 3 gives "a/b"; a separator at 0 would give
            // an empty name.
            dirs.push_back(name.substr(0, i));
        }
    }
    return dirs;
}

bool CreateItemDirectories(const char* directory, const char* name) {
    for (const std::string& dir : DirectoriesOf(name)) {
        const std::string path = directory + dir;
        if (KindOfPath(path.c_str()) != PathKind::kDirectory && !MakeDirectory(path.c_str())) {
            return false;
        }
    }
    return true;
}
