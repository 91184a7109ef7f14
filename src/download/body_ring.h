// Receiving a body of known length through a bounded ring, for a file whose
// bytes go to disk as they arrive: memory stays a few MiB whatever the size.
#pragma once

#include <cstdint>

#include "download/transfer.h"

// A body of known length, and where it goes in the file.
struct KnownBody {
    uint32_t offset;    // bytes of the file before it
    uint32_t length;    // its own length
    uint32_t fileSize;  // the progress's scale
};

// The ring's size, and the slices it is written in.
constexpr uint32_t kRingSliceBytes = 1u << 20;
constexpr uint32_t kRingBytes = 8 * kRingSliceBytes;

// Receives `body` (not empty) into the run's transfer buffer, used as a ring of at most
// kRingBytes, and appends each slice to `file` as soon as it is full, so that
// a killed process loses at most the slice being filled. `digest`, when not
// null, takes the bytes before their place in the ring is filled again. An
// attempt that ends early for any reason writes what arrived first, for a
// later attempt to continue from. Throws as TransferFile does.
void ReceiveThroughRing(const TransferContext& context, HttpRequest& request, const KnownBody& body,
                        WritableFile& file, const char* tempPath, BodyDigest* digest);
