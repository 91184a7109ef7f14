#include "download/transfer.h"

#include <algorithm>
#include <cstdio>

#include "download/attempt_failure.h"
#include "download/run_reporter.h"
#include "download/transfer_buffer.h"
#include "download/transfer_pages.h"
#include "platform/shell.h"
#include "platform/stop_signal.h"
#include "util/messages.h"

namespace {

constexpr int kUrlBytes = 1024;
constexpr uint32_t kWriteSlice = 1 << 20;
// A name that cannot be resolved is often a resolver's passing hiccup.
constexpr int kOpensWhenNameUnresolved = 3;

// A blocking call that failed because of a stop is no failure of the server.
void AbandonIfStopped(const TransferContext& context) {
    if (context.stop.IsStopRequested()) throw AttemptAbandoned();
}

std::unique_ptr<HttpRequest> OpenRequest(const TransferContext& context, HttpSession& session,
                                         const char* url, AttemptFailure& answer) {
    int error = 0;
    for (int open = 0; open < kOpensWhenNameUnresolved; ++open) {
        std::unique_ptr<HttpRequest> request = session.OpenUrl(url, &error);
        if (request) return request;
        AbandonIfStopped(context);
        if (!IsNameNotResolved(error)) break;
    }
    answer.clientError = error;
    FailAttempt(msg::kConnectFailedFmt, error);
}

void CheckStatus(HttpRequest& request, AttemptFailure& answer) {
    uint32_t& status = answer.httpStatus;
    if (!request.QueryStatusCode(&status)) status = 0;
    if (status != 200) FailAttempt(msg::kServerErrorFmt, static_cast<int>(status));
}

// The whole body is gathered in memory; what has arrived goes on to the file
// in slices meanwhile, so that writing overlaps receiving. Each read asks for
// everything still missing, so that the client can put the bytes straight in
// their place, and the buffer's pages are readied ahead of them.
void ReceiveKnownLength(const TransferContext& context, HttpRequest& request, uint32_t length,
                        WritableFile& file, const char* tempPath) {
    unsigned char* data = context.buffer.Reserve(length);
    PageReadier pages(data, length);
    uint32_t missing = length;
    uint32_t written = 0;
    while (missing > 0) {
        uint32_t got = 0;
        if (!request.Read(data + (length - missing), missing, &got)) {
            throw AttemptAbandoned();
        }
        AbandonIfStopped(context);
        if (got == 0) FailAttempt(msg::kReadInterruptedFmt, static_cast<int>(missing));
        missing -= std::min(got, missing);
        pages.Filled(length - missing);
        context.reporter.Progress(length - missing, length);
        const uint32_t received = length - missing;
        if (received - written >= kWriteSlice || missing == 0) {
            if (!file.Write(data + written, received - written)) {
                FailAttempt(msg::kWriteFileFailedFmt, tempPath);
            }
            written = received;
        }
    }
}

uint32_t BytesAvailable(HttpRequest& request) {
    uint32_t count = 0;
    return request.QueryBytesAvailable(&count) ? count : 0;
}

// Without a length the body is passed on as it arrives, and the listed size
// scales the progress. With an MD5 the listed size bounds the body too, as the
// two describe one file; without one the largest file does. Past its bound the
// body fails the attempt as a broken connection would, before the excess
// reaches the disk, so that a body without end cannot fill it.
void ReceiveStream(const TransferContext& context, HttpRequest& request, const DownloadItem& item,
                   WritableFile& file, const char* tempPath) {
    const uint32_t listedSize = static_cast<uint32_t>(item.nSize);
    const uint64_t bound =
        item.szDigest[0] != '\0' ? listedSize : context.options.largestStreamBytes;
    uint64_t written = 0;
    uint32_t available = BytesAvailable(request);
    while (available > 0) {
        unsigned char* data = context.buffer.Reserve(available);
        uint32_t got = 0;
        if (!request.Read(data, available, &got)) throw AttemptAbandoned();
        AbandonIfStopped(context);
        if (got > bound - written) throw AttemptAbandoned();
        if (!file.Write(data, got)) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
        written += got;
        available = BytesAvailable(request);
        context.reporter.Progress(static_cast<uint32_t>(written), listedSize);
    }
    uint32_t left = 0;
    const bool answered = request.QueryBytesAvailable(&left);
    if (answered && left == 0) return;
    AbandonIfStopped(context);
    FailAttempt(msg::kDataLeftFmt, answered ? static_cast<int>(left) : 0);
}

}  // namespace

HttpSessionOptions SessionOptions(const RunOptions& options) {
    HttpSessionOptions session;
    session.userAgent = options.userAgent.empty() ? GetModuleBaseName() : options.userAgent;
    session.extraCaFile = options.extraCaFile;
    session.stallTimeoutMs = options.stallTimeoutMs;
    session.headerTimeoutMs = options.headerTimeoutMs;
    session.lowSpeedBytes = options.lowSpeedBytes;
    session.lowSpeedWindowMs = options.lowSpeedWindowMs;
    return session;
}

void TransferFile(const TransferContext& context, const char* root, const DownloadItem& item,
                  const char* tempPath, AttemptHandles& handles, AttemptFailure& answer) {
    handles.session = OpenHttpSession(SessionOptions(context.options), context.stop);
    if (!handles.session) throw AttemptAbandoned();
    char url[kUrlBytes];
    std::snprintf(url, sizeof url, "%s%s", root, item.szName);
    answer.url = url;
    handles.request = OpenRequest(context, *handles.session, url, answer);
    HttpRequest& request = *handles.request;
    CheckStatus(request, answer);
    uint32_t length = 0;
    if (!request.QueryContentLength(&length)) length = 0;
    WritableFile& file = *handles.file;
    if (length > 0) {
        ReceiveKnownLength(context, request, length, file, tempPath);
    } else {
        ReceiveStream(context, request, item, file, tempPath);
    }
    // What fails here is the local disk; the next server gets the next attempt.
    if (!file.Flush() || !file.Rewind()) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
}
