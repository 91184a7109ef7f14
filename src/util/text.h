// Small routines over NUL-terminated code page 936 byte strings. They look at
// single bytes only: no routine here knows about double-byte characters.
#pragma once

// Copies field `index` of `text` (fields separated by `separator`) into `out`,
// cut to at most `maxLen` bytes and NUL-terminated; `out` holds maxLen + 1.
// Returns the bytes copied, or -1 (leaving `out` untouched) for null pointers,
// a negative index or maxLen, or a field that does not exist.
int GetField(const char* text, int index, char separator, char* out, int maxLen);

// Removes leading and trailing spaces, tabs, CRs and LFs in place.
void TrimSpace(char* text);

// True for a non-empty text of an optional leading '-' and then digits only.
bool IsIntegerText(const char* text);

// True for a byte that starts a double-byte code page 936 character.
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// An ASCII letter in lower case; every other byte as it is.
inline char LowerCaseAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
