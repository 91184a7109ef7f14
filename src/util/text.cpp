/*
 * Cuts fields out of separated text, trims blanks and tests for integers. The routines are
 * independent, keep no state and allocate nothing: GetField writes to the caller's buffer and
 * TrimSpace works within the text itself.
 */
#include "util/text.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int GetField(const char* text, int index, char separator, char* out, int maxLen) {
    if (text == nullptr || out == nullptr || index < 0 || maxLen < 0) return -1;
    const char* start = text;
    const char* end = std::strchr(start, separator);
    // Each pass needs a separator to step over. In "a,b,,c" index 2 is an empty field and returns
    // 0, while index 4 returns -1.
    for (int i = 0; i < index; ++i) {
        // strchr finds the terminating NUL for a NUL separator; that ends the text, not a field.
        if (end == nullptr || *end == '\0') return -1;
        start = end + 1;
        end = std::strchr(start, separator);
    }
    size_t length = (end == nullptr || *end == '\0') ? std::strlen(start) : size_t(end - start);
    if (length > size_t(maxLen)) length = size_t(maxLen);
    std::memcpy(out, start, length);
    out[length] = '\0';
    return int(length);
}

void TrimSpace(char* text) {
    if (text == nullptr) return;
    size_t lead = 0;
    while (IsBlank(text[lead])) ++lead;
    size_t length = std::strlen(text + lead);
    // The ranges may overlap, hence memmove; the extra byte moves the NUL along. For a text of
    // blanks only that NUL moves.
    std::memmove(text, text + lead, length + 1);
    while (length > 0 && IsBlank(text[length - 1])) text[--length] = '\0';
}

bool IsIntegerText(const char* text) {
    // An empty text fails here, so the loop never starts beyond its NUL.
    if (text == nullptr || (text[0] != '-' && !IsDigit(text[0]))) return false;
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (!IsDigit(*p)) return false;
    }
    return true;
}
