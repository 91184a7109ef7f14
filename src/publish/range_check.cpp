#include "publish/range_check.h"

#include <algorithm>
#include <memory>

#include "download/rest_answer.h"
#include "platform/stop_signal.h"
#include "publish/mirror_open.h"

namespace {

// A few pages: other bytes than the file's show in the first of them.
constexpr uint32_t kSampleBytes = 4096;
constexpr uint32_t kPieceBytes = 1 << 16;

std::string Number(uint64_t value) { return std::to_string(value); }

// What the upgrader's rule finds wrong with the head of the answer to a
// request for bytes `first` on of a file of `size` bytes; empty when it
// would join the answer's body to the bytes it holds.
std::string HeadFault(HttpRequest& request, uint32_t status, uint32_t first, uint32_t size) {
    ContentRange range;
    std::string text;
    uint32_t length = 0;
    switch (JudgeRestAnswer(request, status, first, size, &range)) {
        case RestAnswer::kTheRest:
            return std::string();
        case RestAnswer::kNotPartial:
            return status == 200 ? "answers 200 whole" : "answers " + Number(status);
        case RestAnswer::kNoRange:
            return "206 without Content-Range";
        case RestAnswer::kUnreadableRange:
            request.QueryContentRange(&text);
            return "206 with an unreadable Content-Range (" + text + ")";
        case RestAnswer::kOtherRange:
            return "206 with another range (bytes " + Number(range.first) + "-" +
                   Number(range.last) + "/" + Number(range.total) + ")";
        case RestAnswer::kOtherLength:
            request.QueryContentLength(&length);
            return "206 with Content-Length " + Number(length) + " for the " +
                   Number(size - first) + " bytes asked";
    }
    return "206 the upgrader cannot use";
}

// Reads the body of an answer whose head the upgrader takes, for `rest`
// bytes: the sample's worth when it has a length of its own, else to its end.
std::string BodyVerdict(HttpRequest& request, uint32_t rest, const std::string& sample) {
    uint32_t length = 0;
    const bool framed = request.QueryContentLength(&length);
    // One byte past the rest tells a body longer than its range.
    const uint64_t wanted = framed ? sample.size() : uint64_t{rest} + 1;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kPieceBytes]);
    uint64_t received = 0;
    bool same = true;
    while (received < wanted) {
        const auto size = static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes, wanted - received));
        uint32_t got = 0;
        if (!request.Read(piece.get(), size, &got)) {
            return "unknown: broken off after " + Number(received) +
                   " bytes (time-out, stall, trickle or reset)";
        }
        if (got == 0) break;
        for (uint64_t i = 0; i < got && received + i < sample.size(); ++i) {
            same = same && piece[i] == static_cast<unsigned char>(sample[received + i]);
        }
        received += got;
    }
    if (!same) return "not honoured: 206 with other bytes than the whole file's";
    if (received < std::min<uint64_t>(wanted, rest)) {
        // A body cut on its way says nothing about Range.
        if (framed) {
            return "unknown: cut short after " + Number(received) + " of the " + Number(rest) +
                   " bytes announced";
        }
        return "not honoured: 206 with a body of " + Number(received) + " bytes for the " +
               Number(rest) + " asked";
    }
    if (received > rest) {
        return "not honoured: 206 with a body longer than the " + Number(rest) + " bytes asked";
    }
    return "honoured";
}

}  // namespace

uint32_t RangeStart(uint32_t size) { return size / 2; }

uint32_t RangeSampleBytes(uint32_t size) { return std::min(kSampleBytes, size - RangeStart(size)); }

std::string RangeSupport(const HttpSessionOptions& options, const std::string& url, uint32_t size,
                         const std::string& sample) {
    StopSignal stop;
    const std::unique_ptr<HttpSession> session = OpenHttpSession(options, stop);
    if (!session) return "unknown: the HTTP client cannot open a session";
    const uint32_t first = RangeStart(size);
    int error = 0;
    const std::unique_ptr<HttpRequest> request = OpenMirrorUrl(*session, url, first, &error);
    if (!request) {
        return "unknown: no connection or no response head (client error " + std::to_string(error) +
               ")";
    }
    uint32_t status = 0;
    if (!request->QueryStatusCode(&status)) status = 0;
    if (const std::string fault = HeadFault(*request, status, first, size); !fault.empty()) {
        return "not honoured: " + fault;
    }
    return BodyVerdict(*request, size - first, sample);
}
