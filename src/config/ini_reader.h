// The reader of update.ini: an INI dialect of its own, read from a stream that
// was opened in binary mode. It applies the Windows text-mode rules itself
// (CR LF is one line end, byte 0x1A ends the file, a read takes at most 563
// bytes), so every platform reads a file the same way.
#pragma once

#include <cstddef>
#include <cstdio>

enum IniResult {
    INI_FOUND = 0,
    INI_END = -1,
    INI_NOT_IN_SECTION = 11,
    INI_BAD_ARGS = 12,
    INI_NO_EQUALS = 13,
    // The value was found but does not fit the caller's buffer; nothing was cut.
    INI_VALUE_TOO_LONG = 14,
};

// A line holds at most this many bytes, plus its NUL.
constexpr size_t kIniLineSize = 564;

// A line as the reader takes it: trimmed of blanks and line ends, cut at its
// comment, and trimmed again.
void IniCleanLine(char* line);

// Looks up `key` in `section`; on INI_FOUND `value` holds the value, NUL-terminated.
int IniGetValue(FILE* file, const char* section, char* key, char* value, size_t valueSize);

// Rewinds and positions the stream on the line after the first header `[section]`.
int IniFindSection(FILE* file, const char* section);

// Searches the current section for `key`. An empty `key` takes the section's
// first entry and copies its key into `key`, which then needs kIniLineSize bytes.
int IniReadEntry(FILE* file, char* key, char* value, size_t valueSize);
