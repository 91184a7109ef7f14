/*
 * Finds where a path's directory part ends in one forward scan that steps over double-byte
 * characters whole.
 */
#include "app/program_path.h"

#include "platform/file_system.h"
#include "util/text.h"

namespace {

bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

}  // namespace

size_t DirectoryPartLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (IsLeadByte(static_cast<unsigned char>(path[i])) &&
            IsTrailByte(static_cast<unsigned char>(path[i + 1]))) {
            // In the pair 0x81 0x5C the second byte equals '\' but belongs to the character, so
            // both are skipped.
            ++i;
        } else if (path[i] == '\\' || path[i] == kNativeDirSeparator) {
            length = i + 1;
        }
    }
    return length;
}
