// Whether a mirror answers a request for the rest of a file as the upgrader
// needs it to continue a broken download there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/http_client.h"

// Where the request for the rest starts in a file of `size` bytes (at least
// 2): its middle, as a download broken there would ask.
uint32_t RangeStart(uint32_t size);

// How many bytes from RangeStart(size) on the whole fetch keeps, for the
// answer to the range to be compared with: enough to tell other bytes, few
// enough to keep for every file on every mirror.
uint32_t RangeSampleBytes(uint32_t size);

// Asks `url`, a file of `size` bytes (at least 2), for the rest from
// RangeStart(size) on ("Range: bytes=N-"), with the upgrader's HTTP client and
// limits, and judges the answer with the upgrader's own rule. "honoured" when
// the upgrader would join it, and its first bytes are `sample`, the whole
// fetch's bytes from there; "not honoured: ..." with what the answer was
// instead; "unknown: ..." when no whole answer came. Reads the sample only,
// unless the answer has no length of its own: then its end is what tells.
std::string RangeSupport(const HttpSessionOptions& options, const std::string& url, uint32_t size,
                         const std::string& sample);
