/*
 * Rebuilds an item's new file from the installed copy and a patch served by a mirror. FetchPatch
 * opens the request, PatchAnswer sorts the HTTP status, and ApplyAnswer runs the body through a
 * decoder that is given the installed copy as source and the run's file as sink. It ends in
 * kApplied, with the digest matched and the file rewound; in kNone, with the file emptied because
 * no usable patch was found; or in AttemptAbandoned, with details of the failure left in `answer`.
 */
#include "download/patch_fetch.h"

#include <cstdio>
#include <vector>

#include "download/attempt_failure.h"
#include "download/digest_check.h"
#include "download/installed_copy.h"
#include "download/lists.h"
#include "download/run_reporter.h"
#include "patch/patch_decoder.h"
#include "platform/stop_signal.h"
#include "util/messages.h"

namespace {

constexpr int kPatchUrlBytes = 1024;
constexpr uint32_t kPatchReadBytes = 64 * 1024;

void ComposePatchUrl(char (&url)[kPatchUrlBytes], const char* root, const DownloadItem& item,
                     const unsigned char installedMd5[16]) {
    // Nothing is put between `root` and the folder name, so `root` must already end in a
    // separator.
    std::snprintf(url, sizeof url, "%s%s/%s/%s", root, kPatchFolderName,
                  LowerCaseDigest(item.szDigest).c_str(), LowerHexDigest(installedMd5).c_str());
}

// Feeds the body to the decoder; false as soon as it refuses the patch.
// A body that breaks off before its announced length is the transfer's
// failure, as a whole file's is; `length` is 0 when none was announced.
bool DecodeBody(const TransferContext& context, HttpRequest& request, PatchDecoder& decoder,
                uint32_t listedSize, uint32_t length) {
    std::vector<unsigned char> piece(kPatchReadBytes);
    for (;;) {
        uint32_t got = 0;
        if (!request.Read(piece.data(), kPatchReadBytes, &got)) throw AttemptAbandoned();
        if (context.stop.IsStopRequested()) throw AttemptAbandoned();
        // Counted before this piece is fed. With 1000 bytes announced and 600 taken, an empty read
        // reports 400 missing; with no announced length the test cannot hold, and Finish judges
        // whether the patch is complete.
        const uint64_t taken = decoder.PatchBytes();
        if (got == 0 && taken < length) {
            FailAttempt(msg::kReadInterruptedFmt, static_cast<int>(length - taken));
        }
        if (got == 0) return true;
        if (!decoder.Feed(piece.data(), got)) return false;
        const uint64_t fed = decoder.PatchBytes();
        // Without an announced length the body may outgrow the listed size, so the position is
        // capped to stay within the range.
        context.reporter.Progress(fed < listedSize ? static_cast<uint32_t>(fed) : listedSize,
                                  listedSize);
    }
}

// A patch the decoder refused is dropped, unless the local disk failed.
PatchOutcome PatchRefused(PatchFault fault, const char* tempPath) {
    // A full or failing disk would spoil a whole download as well, so it fails the attempt instead
    // of counting as a missing patch.
    if (fault == PatchFault::kSinkFailed) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
    return PatchOutcome::kNone;
}

PatchOutcome ApplyAnswer(const TransferContext& context, HttpRequest& request,
                         const DownloadItem& item, ReadableFile& installed, WritableFile& file,
                         const char* tempPath) {
    const auto listedSize = static_cast<uint32_t>(item.nSize);
    // A patch is never longer than the file it makes: a longer one is refused
    // before its body costs anything.
    uint32_t length = 0;
    if (!request.QueryContentLength(&length)) length = 0;
    if (length > listedSize) return PatchOutcome::kNone;
    InstalledSource source(installed);
    RunFileSink sink(file);
    PatchDecoder decoder(source, sink, listedSize);
    if (!DecodeBody(context, request, decoder, listedSize, length))
        return PatchRefused(decoder.Fault(), tempPath);
    unsigned char md5[16];
    if (!decoder.Finish(md5)) return PatchRefused(decoder.Fault(), tempPath);
    // A patch can decode without fault and still give other bytes than the list promises, so the
    // result's own digest decides.
    if (!DigestMatches(md5, item.szDigest)) return PatchOutcome::kNone;
    if (!file.Flush() || !file.Rewind()) FailAttempt(msg::kWriteFileFailedFmt, tempPath);
    return PatchOutcome::kApplied;
}

PatchOutcome PatchAnswer(const TransferContext& context, HttpRequest& request,
                         const DownloadItem& item, ReadableFile& installed, WritableFile& file,
                         const char* tempPath, AttemptFailure& answer) {
    // A reference into `answer`, so the caller has the status even when this call throws; 0 stands
    // for one that could not be read, and fails below.
    uint32_t& status = answer.httpStatus;
    if (!request.QueryStatusCode(&status)) status = 0;
    // The mirror simply has no patch for this pair of copies, which is an ordinary outcome; a 500,
    // say, fails the attempt.
    if (status == 404 || status == 410) return PatchOutcome::kNone;
    if (status != 200) FailAttempt(msg::kServerErrorFmt, static_cast<int>(status));
    try {
        return ApplyAnswer(context, request, item, installed, file, tempPath);
    } catch (const AttemptAbandoned&) {
        // Only failures while the body is handled pass here; a bad status is thrown before the try
        // and leaves clientError as it was.
        answer.clientError = request.FailureCode();
        throw;
    }
}

}  // namespace

PatchOutcome FetchPatch(const TransferContext& context, const char* root, const DownloadItem& item,
                        ReadableFile& installed, const unsigned char installedMd5[16],
                        const char* tempPath, AttemptHandles& handles, AttemptFailure& answer) {
    handles.session = OpenHttpSession(SessionOptions(context.options), context.stop);
    if (!handles.session) throw AttemptAbandoned();
    char url[kPatchUrlBytes];
    ComposePatchUrl(url, root, item, installedMd5);
    // Set before the request is opened, so that a failed connection is recorded with its URL too.
    answer.url = url;
    int error = 0;
    handles.request = handles.session->OpenUrl(url, &error);
    if (!handles.request) {
        // Asked first, so that an open cut short by a stop is not reported as a failed connection.
        if (context.stop.IsStopRequested()) throw AttemptAbandoned();
        answer.clientError = error;
        FailAttempt(msg::kConnectFailedFmt, error);
    }
    WritableFile& file = *handles.file;
    PatchOutcome outcome = PatchOutcome::kNone;
    try {
        outcome = PatchAnswer(context, *handles.request, item, installed, file, tempPath, answer);
    } catch (const AttemptAbandoned&) {
        // Output of a patch that broke off is nothing to continue from.
        file.Truncate();
        throw;
    }
    // A refused patch may already have written output, which must not stay in front of whatever is
    // written to the file next.
    if (outcome == PatchOutcome::kNone && !file.Truncate()) {
        FailAttempt(msg::kWriteFileFailedFmt, tempPath);
    }
    return outcome;
}
