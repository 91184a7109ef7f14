// Whether a value of update.ini reaches the upgrader whole.
#pragma once

#include <cstddef>
#include <string>

// Empty when `key`=`value` (code page 936 bytes) is read back as it stands;
// otherwise the rule it breaks: the room the upgrader has for the value
// (`valueSize`, its NUL included) and the pieces a line is read in, by how
// many bytes, a '#', a line end, or blanks the reader trims.
std::string ValueFault(const char* key, const std::string& value, size_t valueSize);
