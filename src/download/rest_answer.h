// Whether an answer to a request for the rest of a file can continue it: the
// one rule by which the upgrader joins stored bytes to an answer, and by which
// the publisher's tool tells whether a mirror would let it.
#pragma once

#include <cstdint>

#include "download/content_range.h"
#include "platform/http_client.h"

enum class RestAnswer {
    kTheRest,          // a 206 of bytes first..size-1 of a file of `size` bytes, no longer
    kNotPartial,       // any status but 206
    kNoRange,          // a 206 without Content-Range: a multipart answer has none
    kUnreadableRange,  // not one range of bytes; two Content-Range fields that differ read so
    kOtherRange,       // another range, or a file of another size
    kOtherLength,      // a Content-Length other than the range's
};

// Judges the answer with status `status` to "Range: bytes=first-" for a file
// of `size` bytes (first < size). *range, when not null, gets the answer's
// range when it could be read.
RestAnswer JudgeRestAnswer(HttpRequest& request, uint32_t status, uint32_t first, uint32_t size,
                           ContentRange* range = nullptr);
