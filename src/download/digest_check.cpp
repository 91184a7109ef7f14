#include "download/digest_check.h"

#include "download/attempt_failure.h"
#include "util/md5.h"
#include "util/messages.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

bool DigestMatches(const unsigned char digest[16], const char* expected) {
    char hex[33];
    BytesToHex(hex, digest, 16);
    return EqualIgnoringCase(hex, expected);
}

void VerifyDigest(WritableFile& file, const char* expected, const StopSignal& stop) {
    MapError error = MapError::kNone;
    const std::unique_ptr<FileView> view = file.MapReadOnly(&error);
    if (!view) {
        if (error == MapError::kView) FailAttempt(msg::kViewFailed);
        FailAttempt(msg::kMappingFailedFmt, LastSystemError());
    }
    unsigned char digest[16];
    if (!DigestBufferUnlessStopped(view->Data(), view->Size(), digest,
                                   [&stop] { return stop.IsStopRequested(); })) {
        throw AttemptAbandoned();
    }
    if (!DigestMatches(digest, expected)) FailAttempt(msg::kDigestMismatch);
}
