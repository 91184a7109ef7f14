// The path of an item's file in a directory that ends in a separator.
#pragma once

#include "platform/file_system.h"

// False when directory + name does not fit; `out` then holds as much as fits.
bool ComposeItemPath(char (&out)[kMaxPathBytes], const char* directory, const char* name);
