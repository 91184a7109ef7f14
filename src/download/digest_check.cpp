/*
 * Compares MD5 digests with hexadecimal text and feeds files to a digest through read-only
 * mappings. FileMatchesDigest runs AbsorbFile over the file, and both DigestMatches forms end in
 * one comparison of hex text. A failed mapping and a stop request leave by exception, so a false
 * result means that the digests differ.
 */
#include "download/digest_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "download/attempt_failure.h"
#include "util/md5.h"
#include "util/messages.h"
#include "util/text.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    }
    // Both must end together: a text that is only the beginning of the other differs.
    return *a == *b;
}

}  // namespace

bool DigestMatches(const unsigned char digest[16], const char* expected) {
    // Two digits for each of the 16 bytes, plus the NUL at which the comparison stops.
    char hex[33];
    BytesToHex(hex, digest, 16);
    return EqualIgnoringCase(hex, expected);
}

bool IsDigestText(const char* text) {
    size_t length = 0;
    for (; std::isxdigit(static_cast<unsigned char>(text[length])); ++length) {
    }
    // The NUL is no hexadecimal digit, so the scan cannot run past the text's end.
    return length == 32 && text[length] == '\0';
}

void AbsorbFile(WritableFile& file, uint32_t limit, uint32_t viewBytes, const StopSignal& stop,
                Md5Stream& digest) {
    const std::unique_ptr<FileMapping> mapping = file.MapReadOnly();
    if (!mapping) FailAttempt(msg::kMappingFailedFmt, LastSystemError());
    // One bounded view at a time: a 32-bit process has no room for a view of
    // a large file while the transfer buffer still holds its body.
    const uint32_t size = std::min(limit, mapping->Size());
    // With 10 bytes and views of 4, the takes are 4, 4 and 2.
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t take = std::min(viewBytes, size - offset);
        const std::unique_ptr<FileView> view = mapping->MapView(offset, take);
        if (!view) FailAttempt(msg::kViewFailed);
        if (!digest.AbsorbUnlessStopped(view->Data(), take,
                                        [&stop] { return stop.IsStopRequested(); })) {
            throw AttemptAbandoned();
        }
        offset += take;
    }
}

bool FileMatchesDigest(WritableFile& file, const char* expected, uint32_t viewBytes,
                       const StopSignal& stop) {
    Md5Stream digest;
    AbsorbFile(file, UINT32_MAX, viewBytes, stop, digest);
    return DigestMatches(digest, expected);
}

bool DigestMatches(Md5Stream& digest, const char* expected) {
    unsigned char bytes[16];
    digest.Final(bytes);
    return DigestMatches(bytes, expected);
}

std::string LowerCaseDigest(const char* text) {
    std::string lower = text;
    for (char& c : lower) c = LowerCaseAscii(c);
    return lower;
}
