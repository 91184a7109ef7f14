// Whether a mirror answers a request for part of a file with exactly that
// part: the upgrader continues a broken download that way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/http_client.h"

// Asks `url`, a file of `size` bytes (at least 2), for its last byte with the
// upgrader's HTTP client and limits. "honoured" when the answer is a 206 that
// holds just that byte of a file of `size` bytes; "not honoured: ..." with
// what the answer was instead; "unknown: ..." when no whole answer came.
// Reads a few bytes past the one asked at most, never the whole file.
std::string RangeSupport(const HttpSessionOptions& options, const std::string& url, uint32_t size);
