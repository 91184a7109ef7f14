/*
 * Tests an answer's status, then its Content-Range, then its Content-Length, and returns the first
 * mismatch found.
 */
#include "download/rest_answer.h"

#include <string>

RestAnswer JudgeRestAnswer(HttpRequest& request, uint32_t status, uint32_t first, uint32_t size,
                           ContentRange* range) {
    if (status != 206) return RestAnswer::kNotPartial;
    std::string text;
    if (!request.QueryContentRange(&text)) return RestAnswer::kNoRange;
    ContentRange read;
    if (!ParseContentRange(text, &read)) return RestAnswer::kUnreadableRange;
    if (range) *range = read;
    // With 400 of 1000 bytes stored, only the range 400 to 999 of 1000 passes, and a stated length
    // must then be 600.
    if (read.first != first || read.last != size - 1 || read.total != size) {
        return RestAnswer::kOtherRange;
    }
    // Without a length of its own the body's end tells, once it has come.
    uint32_t length = 0;
    if (request.QueryContentLength(&length) && length != size - first) {
        return RestAnswer::kOtherLength;
    }
    return RestAnswer::kTheRest;
}
