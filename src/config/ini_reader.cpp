/*
 * Looks up values in the sections of an INI text file. IniGetValue has IniFindSection rewind and
 * stop just after the first matching header, then IniReadEntry scans on from that file position,
 * which is the only state they share. As lookups restart from the top, keys can be asked for in
 * any order.
 */
#include "config/ini_reader.h"

#include <cstring>

#include "config/text_mode_line.h"
#include "util/text.h"

namespace {

// Reads the next line, trimmed and without its comment. False when the read yields nothing.
bool ReadCleanLine(FILE* file, char line[kIniLineSize]) {
    if (!ReadTextLine(file, line, kIniLineSize)) return false;
    IniCleanLine(line);
    return true;
}

// The match is exact, case and inner spaces included: "[app]" has length 5, so 3 bytes are
// compared with the section name.
bool IsHeaderOf(const char* line, const char* section) {
    const size_t length = std::strlen(line);
    if (length < 2 || line[0] != '[' || line[length - 1] != ']') return false;
    const size_t nameLength = length - 2;
    return std::strlen(section) == nameLength && std::memcmp(line + 1, section, nameLength) == 0;
}

// Copies `text` into `out` when it fits in `outSize` bytes with its NUL.
bool CopyWhole(char* out, size_t outSize, const char* text) {
    const size_t length = std::strlen(text);
    // A 4-byte buffer takes 3 characters; a longer text is refused, not cut, and leaves the buffer
    // untouched.
    if (length >= outSize) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

}  // namespace

void IniCleanLine(char* line) {
    TrimSpace(line);
    char* comment = std::strchr(line, '#');
    if (comment != nullptr) {
        *comment = '\0';
        // Cutting "a=1 # x" leaves "a=1 ", hence the second trim.
        TrimSpace(line);
    }
}

int IniGetValue(FILE* file, const char* section, char* key, char* value, size_t valueSize) {
    if (file == nullptr || section == nullptr || key == nullptr || value == nullptr ||
        section[0] == '\0') {
        return INI_BAD_ARGS;
    }
    const int found = IniFindSection(file, section);
    if (found != INI_FOUND) return found;
    if (key[0] != '\0') {
        // Setting the position again clears the end of file that a header on the last line left.
        const long position = std::ftell(file);
        if (position < 0 || std::fseek(file, position, SEEK_SET) != 0) return INI_END;
    }
    return IniReadEntry(file, key, value, valueSize);
}

int IniFindSection(FILE* file, const char* section) {
    if (file == nullptr || section == nullptr || section[0] == '\0') return INI_BAD_ARGS;
    if (std::fseek(file, 0, SEEK_SET) != 0) return INI_END;
    char line[kIniLineSize];
    // The end of file is tested after the comparison, so a last line without a newline still
    // counts.
    do {
        if (!ReadCleanLine(file, line)) return INI_END;
        if (IsHeaderOf(line, section)) return INI_FOUND;
    } while (!std::feof(file));
    return INI_END;
}

int IniReadEntry(FILE* file, char* key, char* value, size_t valueSize) {
    if (file == nullptr || key == nullptr) return INI_BAD_ARGS;
    char line[kIniLineSize];
    for (;;) {
        if (std::feof(file)) return INI_NOT_IN_SECTION;
        if (!ReadCleanLine(file, line)) return INI_END;
        if (line[0] == '\0') continue;
        if (line[0] == '[') return INI_NOT_IN_SECTION;
        // The first '=' splits the line, so "load=a=b" gives "a=b". Spaces beside it stay: "root =
        // x" does not match "root". A line without '=' ends the lookup, even ahead of the wanted
        // key.
        char* equals = std::strchr(line, '=');
        if (equals == nullptr) return INI_NO_EQUALS;
        *equals = '\0';
        const char* entryValue = equals + 1;
        // An empty key asks for the next entry and receives its name, so its buffer must hold
        // kIniLineSize bytes.
        if (key[0] == '\0') {
            if (!CopyWhole(value, valueSize, entryValue)) return INI_VALUE_TOO_LONG;
            CopyWhole(key, kIniLineSize, line);  // a key taken from a line always fits
            return INI_FOUND;
        }
        // The first match decides; later duplicates are not read.
        if (std::strcmp(line, key) == 0) {
            return CopyWhole(value, valueSize, entryValue) ? INI_FOUND : INI_VALUE_TOO_LONG;
        }
    }
}
