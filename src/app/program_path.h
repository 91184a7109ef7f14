// The program's own directory, taken from the path of its file.
#pragma once

#include <cstddef>

// The length of `path` up to and including its last separator ('\' or the
// native one); 0 when it has none. The second byte of a double-byte code page
// 936 character is never taken for a separator.
size_t DirectoryPartLength(const char* path);
