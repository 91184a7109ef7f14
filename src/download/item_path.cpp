#include "download/item_path.h"

#include <cstdio>

bool ComposeItemPath(char (&out)[kMaxPathBytes], const char* directory, const char* name) {
    const int length = std::snprintf(out, sizeof out, "%s%s", directory, name);
    return length >= 0 && length < kMaxPathBytes;
}
