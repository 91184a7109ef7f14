// The path of an item's file in a directory that ends in a separator.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

// False when directory + name does not fit; `out` then holds as much as fits.
bool ComposeItemPath(char (&out)[kMaxPathBytes], const char* directory, const char* name);

// The directories of a name, parents first: "a\b\c.dll" gives "a" and "a\b".
std::vector<std::string> DirectoriesOf(const std::string& name);

// Creates the directories of `name` that `directory` (ending in a separator)
// lacks; false when one cannot be made, with LastSystemError() telling why.
bool CreateItemDirectories(const char* directory, const char* name);
