/*
 * Parses the value strictly from left to right: the unit, then three numbers sharing one cursor,
 * each of which must end at its own delimiter. The caller's range is assigned only after the final
 * order check, so a refused text leaves it untouched.
 */
#include "download/content_range.h"

#include <cctype>

namespace {

// Reads decimal digits at `at` up to `stop`; false for none, another
// character, or a number beyond 32 bits.
bool ReadNumber(const std::string& text, size_t* at, char stop, uint32_t* number) {
    const size_t start = *at;
    uint64_t value = 0;
    for (; *at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])); ++*at) {
        value = value * 10 + static_cast<uint64_t>(text[*at] - '0');
        // Checked after each digit, so the 64-bit product cannot overflow however many digits
        // follow.
        if (value > UINT32_MAX) return false;
    }
    if (*at == start) return false;
    if (stop != '\0') {
        if (*at >= text.size() || text[*at] != stop) return false;
        ++*at;
    } else if (*at != text.size()) {
        return false;
    }
    *number = static_cast<uint32_t>(value);
    return true;
}

bool StartsWithUnit(const std::string& text) {
    static const char kUnit[] = "bytes ";
    for (size_t i = 0; i + 1 < sizeof kUnit; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseContentRange(const std::string& text, ContentRange* range) {
    if (!StartsWithUnit(text)) return false;
    // The unit's length with its space; in "bytes 0-99/200" the cursor goes 6, 8, 11, then the
    // end.
    size_t at = 6;
    ContentRange read;
    if (!ReadNumber(text, &at, '-', &read.first) || !ReadNumber(text, &at, '/', &read.last) ||
        !ReadNumber(text, &at, '\0', &read.total)) {
        return false;
    }
    if (read.first > read.last || read.last >= read.total) return false;
    *range = read;
    return true;
}
