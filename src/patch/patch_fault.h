// Why a patch was refused. A patch comes from a mirror nobody vouches for, so
// every way it can be wrong has a name, and none is ever a success.
#pragma once

enum class PatchFault {
    kNone,
    kNotGzip,               // not a gzip stream, or a damaged one (its CRC-32 or length differs)
    kTrailingBytes,         // bytes after the end of the gzip stream
    kCutShort,              // the patch ends inside its gzip stream or inside a window
    kBadHeader,             // not a VCDIFF delta of version 0
    kSecondaryCompression,  // a secondary compressor, which patches must not use
    kCodeTable,             // a code table of its own instead of the default one
    kTargetSource,          // a window whose source is earlier output (VCD_TARGET)
    kUnknownIndicator,      // an indicator bit neither RFC 3284 nor xdelta3 defines
    kBadWindow,             // a window whose lengths, sizes or instructions do not add up
    kSourceOutside,         // a source segment beyond the end of the installed file
    kAddressOutside,        // a COPY from outside its source segment or the window so far
    kWindowTooLarge,        // a target window over the decoder's bound
    kOutputTooLong,         // more output than the listed size
    kOutputShort,           // less output than the listed size
    kPatchTooLong,          // more patch bytes than the listed size
    kDeltaTooLong,          // the inflated delta far longer than any patch of the file
    kChecksum,              // a window's Adler-32 differs from its output's
    kSourceUnreadable,      // the installed file could not be read
    kSinkFailed,            // the output could not be written
    kOutOfMemory,
};

// A short English phrase for the fault, for the publisher's tool and for tests.
const char* PatchFaultText(PatchFault fault);
