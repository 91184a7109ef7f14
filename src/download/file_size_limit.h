// The largest file a release may list.
#pragma once

#include <cstdint>

// A transfer holds the whole body of a file listed without an MD5 in memory
// before it is installed, and the shipped upgrader is a 32-bit process:
// large-address-aware, it has at most 4 GiB of address space on 64-bit
// Windows, shared with its own code, heaps and the system's DLLs. A larger
// file cannot be held in one piece.
constexpr uint64_t kMaxReleaseFileBytes = 1073741824;
