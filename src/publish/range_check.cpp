#include "publish/range_check.h"

#include <memory>

#include "download/content_range.h"
#include "platform/stop_signal.h"
#include "publish/mirror_open.h"

namespace {

// Enough past the byte asked to tell a longer body, however long it goes on.
constexpr uint32_t kReadBytes = 16;

std::string Number(uint32_t value) { return std::to_string(value); }

// What is wrong with the head of a 206 to a request for the last byte of a
// file of `size` bytes; empty when nothing is.
std::string HeadFault(HttpRequest& request, uint32_t size) {
    std::string value;
    if (!request.QueryContentRange(&value)) return "206 without Content-Range";
    ContentRange range;
    if (!ParseContentRange(value, &range)) return "206 with an unreadable Content-Range";
    if (range.first != size - 1 || range.last != size - 1 || range.total != size) {
        return "206 with another range (bytes " + Number(range.first) + "-" + Number(range.last) +
               "/" + Number(range.total) + ")";
    }
    // Checked before the body, which a longer length would keep waiting for.
    uint32_t length = 0;
    if (request.QueryContentLength(&length) && length != 1) {
        return "206 with Content-Length " + Number(length) + " for the 1 byte asked";
    }
    return std::string();
}

// Reads the body of a 206 whose head is right, up to a few bytes; "honoured"
// when it is one byte long.
std::string BodyVerdict(HttpRequest& request) {
    unsigned char body[kReadBytes];
    uint32_t received = 0;
    while (received < kReadBytes) {
        uint32_t got = 0;
        if (!request.Read(body + received, kReadBytes - received, &got)) {
            return "unknown: broken off after " + Number(received) +
                   " bytes (time-out, stall, trickle or reset)";
        }
        if (got == 0) break;
        received += got;
    }
    // A head that announced the byte (HeadFault let no other length pass)
    // was cut on its way, which says nothing about Range.
    uint32_t length = 0;
    if (received == 0 && request.QueryContentLength(&length)) {
        return "unknown: cut short before the 1 byte announced";
    }
    if (received == 0) return "not honoured: 206 with an empty body";
    if (received > 1) return "not honoured: 206 with a body longer than the 1 byte asked";
    return "honoured";
}

}  // namespace

std::string RangeSupport(const HttpSessionOptions& options, const std::string& url, uint32_t size) {
    StopSignal stop;
    const std::unique_ptr<HttpSession> session = OpenHttpSession(options, stop);
    if (!session) return "unknown: the HTTP client cannot open a session";
    int error = 0;
    const std::unique_ptr<HttpRequest> request = OpenMirrorUrl(*session, url, size - 1, &error);
    if (!request) {
        return "unknown: no connection or no response head (client error " + std::to_string(error) +
               ")";
    }
    uint32_t status = 0;
    if (!request->QueryStatusCode(&status)) status = 0;
    if (status == 200) return "not honoured: answers 200 whole";
    if (status != 206) return "not honoured: answers " + Number(status);
    if (const std::string fault = HeadFault(*request, size); !fault.empty()) {
        return "not honoured: " + fault;
    }
    return BodyVerdict(*request);
}
