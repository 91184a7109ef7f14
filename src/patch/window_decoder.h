// One target window of a VCDIFF delta (RFC 3284, sections 4.3 to 6), decoded
// from its delta encoding with the default code table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/byte_block.h"
#include "patch/delta_bytes.h"
#include "patch/patch_fault.h"
#include "patch/source_cache.h"

// What the window's own header says.
struct WindowFrame {
    bool hasSource = false;  // VCD_SOURCE: the segment below is of the installed copy
    uint64_t sourceLength = 0;
    uint64_t sourcePosition = 0;
    bool hasChecksum = false;  // xdelta3's VCD_ADLER32
};

struct WindowLimits {
    size_t maxTarget;     // the decoder's bound on one window
    uint64_t outputRoom;  // what the listed size leaves
};

// Decodes the delta encoding in `delta` into `target`; *length is the
// window's length. Every size and address is checked against what is held
// before anything is copied, and a window with a checksum is checked whole.
PatchFault DecodeWindow(DeltaBytes delta, const WindowFrame& frame, const WindowLimits& limits,
                        SourceCache& source, ByteBlock* target, size_t* length);
