// What an answer to a request for part of a file says it holds.
#pragma once

#include <cstdint>
#include <string>

// Bytes first..last, both included, of a file of `total` bytes.
struct ContentRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t total = 0;
};

// Reads a Content-Range value of the form "bytes first-last/total": decimal
// digits only, each number within 32 bits, first <= last < total. Anything
// else is false, "bytes */total" (the answer to a range that cannot be had)
// included.
bool ParseContentRange(const std::string& text, ContentRange* range);
