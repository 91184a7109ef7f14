#include "download/transfer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "download/attempt_failure.h"
#include "download/body_ring.h"
#include "download/digest_check.h"
#include "download/digest_follower.h"
#include "download/rest_answer.h"
#include "download/resume_store.h"
#include "download/run_reporter.h"
#include "download/status.h"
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
                                         const char* url, uint32_t firstByte,
                                         AttemptFailure& answer) {
    int error = 0;
    for (int open = 0; open < kOpensWhenNameUnresolved; ++open) {
        std::unique_ptr<HttpRequest> request = session.OpenUrlFrom(url, firstByte, &error);
        if (request) return request;
        AbandonIfStopped(context);
        if (!IsNameNotResolved(error)) break;
    }
    answer.clientError = error;
    FailAttempt(msg::kConnectFailedFmt, error);
}

// A file whose bytes may be torn or wrong is emptied: nothing continues from it.
void Drop(WritableFile& file, const char* tempPath) {
    if (!file.Truncate()) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
}

void WriteOrDrop(WritableFile& file, const unsigned char* data, uint32_t size,
                 const char* tempPath) {
    if (file.Write(data, size)) return;
    file.Truncate();
    FailAttempt(msg::kWriteFileFailedFmt, tempPath);
}

// The whole body of a file that is not continued is gathered in memory, as
// the file is dropped when the attempt fails; what has arrived goes on to the
// file in slices meanwhile, so that writing overlaps receiving. Each read asks
// for everything still missing, so that the client can put the bytes straight
// in their place, and the buffer's pages are readied ahead of them. A digest,
// when one is wanted, follows the bytes as they arrive.
void ReceiveInMemory(const TransferContext& context, HttpRequest& request, uint32_t length,
                     WritableFile& file, const char* tempPath, BodyDigest* digest) {
    unsigned char* data = context.buffer.Reserve(length);
    PageReadier pages(data, length);
    std::unique_ptr<DigestFollower> follower;
    if (digest) follower = std::make_unique<DigestFollower>(data, digest->md5);
    uint32_t received = 0;
    uint32_t written = 0;
    while (received < length) {
        const uint32_t missing = length - received;
        uint32_t got = 0;
        if (!request.Read(data + received, missing, &got) || context.stop.IsStopRequested()) {
            throw AttemptAbandoned();
        }
        if (got == 0) FailAttempt(msg::kReadInterruptedFmt, static_cast<int>(missing));
        received += std::min(got, missing);
        pages.Filled(received);
        if (follower) follower->Filled(received);
        context.reporter.Progress(received, length);
        if (received - written >= kWriteSlice || received == length) {
            WriteOrDrop(file, data + written, received - written, tempPath);
            written = received;
        }
    }
    if (!follower) return;
    if (!follower->Finish(context.stop)) throw AttemptAbandoned();
    digest->taken = true;
}

// True when the body ends here, false with its text in g_szStatus when more is left.
bool BodyEnds(const TransferContext& context, HttpRequest& request) {
    uint32_t left = 0;
    const bool answered = request.QueryBytesAvailable(&left);
    if (answered && left == 0) return true;
    AbandonIfStopped(context);
    SetStatus(msg::kDataLeftFmt, answered ? static_cast<int>(left) : 0);
    return false;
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
        WriteOrDrop(file, data, got, tempPath);
        written += got;
        available = BytesAvailable(request);
        context.reporter.Progress(static_cast<uint32_t>(written), listedSize);
    }
    if (!BodyEnds(context, request)) throw AttemptAbandoned();
}

void ReceiveRest(const TransferContext& context, HttpRequest& request, const DownloadItem& item,
                 uint32_t stored, WritableFile& file, const char* tempPath, BodyDigest* digest) {
    const auto size = static_cast<uint32_t>(item.nSize);
    // The digest takes the stored bytes first, the rest as it arrives.
    if (digest) {
        AbsorbFile(file, stored, context.options.digestViewBytes, context.stop, digest->md5);
    }
    ReceiveThroughRing(context, request, {stored, size - stored, size}, file, tempPath, digest);
    // Without a length of its own the body could run on past its range.
    if (!BodyEnds(context, request)) {
        Drop(file, tempPath);
        throw AttemptAbandoned();
    }
}

// Only the bytes of a body of the listed size can be continued from; any other
// body's are dropped when it breaks off.
void ReceiveWhole(const TransferContext& context, HttpRequest& request, const DownloadItem& item,
                  WritableFile& file, const char* tempPath, BodyDigest* digest) {
    uint32_t length = 0;
    if (!request.QueryContentLength(&length)) length = 0;
    try {
        if (length > 0 && IsResumable(item)) {
            ReceiveThroughRing(context, request, {0, length, length}, file, tempPath, digest);
        } else if (length > 0) {
            ReceiveInMemory(context, request, length, file, tempPath, digest);
        } else {
            ReceiveStream(context, request, item, file, tempPath);
        }
    } catch (const AttemptAbandoned&) {
        if (length == 0 || length != static_cast<uint32_t>(item.nSize)) file.Truncate();
        throw;
    }
}

// With an MD5 the listed size is the file's: a body announced with another
// length is another file, and refused at the head it costs neither the memory
// nor the disk it would take. Without one the listed size scales the progress
// only. A length of 0 is taken as none, and the body as one without a length,
// which the listed size bounds as it arrives.
void RefuseOtherLength(HttpRequest& request, const DownloadItem& item) {
    uint32_t length = 0;
    if (item.szDigest[0] == '\0' || item.nSize <= 0 || !request.QueryContentLength(&length) ||
        length == 0) {
        return;
    }
    if (length != static_cast<uint32_t>(item.nSize)) FailAttempt(msg::kServerErrorFmt, 200);
}

BodyTaken ReceiveAnswer(const TransferContext& context, HttpRequest& request,
                        const DownloadItem& item, uint32_t stored, uint32_t status,
                        WritableFile& file, const char* tempPath, BodyDigest* digest) {
    if (stored > 0 && (status == 206 || status == 416)) {
        // A server that cannot continue the stored bytes may still serve the
        // file whole: they are dropped, and the caller asks without a range.
        const auto size = static_cast<uint32_t>(item.nSize);
        if (JudgeRestAnswer(request, status, stored, size) != RestAnswer::kTheRest) {
            Drop(file, tempPath);
            return BodyTaken::kNothing;
        }
        ReceiveRest(context, request, item, stored, file, tempPath, digest);
        return BodyTaken::kJoined;
    }
    if (status == 200) RefuseOtherLength(request, item);
    // A whole answer replaces the stored bytes; an error of the server's own
    // (a missing file, an overload) tells nothing about them.
    if (stored > 0 && status == 200) Drop(file, tempPath);
    if (status != 200) FailAttempt(msg::kServerErrorFmt, static_cast<int>(status));
    ReceiveWhole(context, request, item, file, tempPath, digest);
    return BodyTaken::kWhole;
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

BodyTaken TransferFile(const TransferContext& context, const char* root, const DownloadItem& item,
                       uint32_t stored, const char* tempPath, AttemptHandles& handles,
                       AttemptFailure& answer, BodyDigest* digest) {
    handles.session = OpenHttpSession(SessionOptions(context.options), context.stop);
    if (!handles.session) throw AttemptAbandoned();
    char url[kUrlBytes];
    std::snprintf(url, sizeof url, "%s%s", root, item.szName);
    answer.url = url;
    handles.request = OpenRequest(context, *handles.session, url, stored, answer);
    HttpRequest& request = *handles.request;
    WritableFile& file = *handles.file;
    uint32_t& status = answer.httpStatus;
    if (!request.QueryStatusCode(&status)) status = 0;
    BodyTaken taken = BodyTaken::kWhole;
    try {
        taken = ReceiveAnswer(context, request, item, stored, status, file, tempPath, digest);
    } catch (const AttemptAbandoned&) {
        // A body that broke off on the client's side says why in its code.
        answer.clientError = request.FailureCode();
        throw;
    }
    if (taken == BodyTaken::kNothing) return taken;
    // What fails here is the local disk; the next server gets the next attempt.
    if (!file.Flush() || !file.Rewind()) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
    return taken;
}
