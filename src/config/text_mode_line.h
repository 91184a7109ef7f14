// Line input from a stream opened in binary mode, read as the Windows runtime's
// text mode reads it, so a file yields the same lines on every platform.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads as fgets does into `line` (`size` bytes, size >= 1): at most size - 1
// bytes, up to and including a line end, then a NUL. CR LF reads as "\n", and
// a byte 0x1A ends the file: the stream is left at its end with end of file set.
// Returns false when no byte could be read (end of file or a read error).
bool ReadTextLine(FILE* file, char* line, size_t size);
