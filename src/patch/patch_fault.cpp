/*
 * Maps each fault to a fixed phrase. The phrases are string literals, so callers may keep the
 * pointer and must not free it.
 */
#include "patch/patch_fault.h"

const char* PatchFaultText(PatchFault fault) {
    // Without a default label, compilers that check switches over enums can warn when a new fault
    // has no phrase.
    switch (fault) {
        case PatchFault::kNone:
            return "no fault";
        case PatchFault::kNotGzip:
            return "not a gzip stream, or a damaged one";
        case PatchFault::kTrailingBytes:
            return "bytes after the end of the gzip stream";
        // Covers both a gzip stream that has not ended and a delta that stops inside a header or a
        // window.
        case PatchFault::kCutShort:
            return "cut short: the patch ends before its last window";
        case PatchFault::kBadHeader:
            return "not a VCDIFF delta (RFC 3284) of version 0";
        case PatchFault::kSecondaryCompression:
            return "uses a secondary compressor";
        case PatchFault::kCodeTable:
            return "brings a code table of its own";
        case PatchFault::kTargetSource:
            return "a window copies from earlier output (VCD_TARGET)";
        // Raised for the file header's indicator as well as for a window's.
        case PatchFault::kUnknownIndicator:
            return "an indicator bit this decoder does not know";
        case PatchFault::kBadWindow:
            return "a window whose lengths or instructions do not add up";
        case PatchFault::kSourceOutside:
            return "a source segment beyond the old file's end";
        case PatchFault::kAddressOutside:
            return "a COPY from outside its source segment or the window";
        case PatchFault::kWindowTooLarge:
            return "a window larger than the decoder's bound";
        case PatchFault::kOutputTooLong:
            return "its output goes past the listed size";
        case PatchFault::kOutputShort:
            return "its output is shorter than the listed size";
        // Counts the compressed bytes as they are fed, before they are inflated.
        case PatchFault::kPatchTooLong:
            return "the patch is longer than the listed size";
        // Counts inflated bytes against twice the listed size plus 64 KiB: for a listed size of
        // 1000 the limit is 67536.
        case PatchFault::kDeltaTooLong:
            return "the inflated delta is longer than any patch";
        case PatchFault::kChecksum:
            return "a window's Adler-32 differs from its output";
        case PatchFault::kSourceUnreadable:
            return "the old file could not be read";
        case PatchFault::kSinkFailed:
            return "the output could not be written";
        case PatchFault::kOutOfMemory:
            return "out of memory";
    }
    // Reached only by a value that is no enumerator, such as one made by a cast, so the result is
    // never null.
    return "unknown fault";
}
