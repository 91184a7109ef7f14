// Applies a patch to the installed copy of a file as the patch arrives: a
// gzip stream (RFC 1952) of a VCDIFF delta (RFC 3284) without secondary
// compression, as `xdelta3 -e -9 -S none -A= -s OLD NEW | gzip -9n` writes
// it, xdelta3's per-window Adler-32 included. The source is read by offsets,
// the output written in order, its MD5 taken on the way; at most one target
// window, one window's delta and a small source cache are held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/delta_reader.h"
#include "patch/gzip_inflater.h"
#include "patch/patch_fault.h"
#include "patch/patch_ports.h"

// The largest target window taken: xdelta3 writes 8 MiB by default and
// 16 MiB at most (-W). A window's delta encoding may be twice this.
constexpr size_t kMaxPatchWindow = 16 * 1024 * 1024;

class PatchDecoder {
  public:
    // `listedSize` bounds the patch and is the output's exact size.
    PatchDecoder(PatchSource& source, PatchSink& sink, uint64_t listedSize,
                 size_t maxWindow = kMaxPatchWindow);

    // The next piece of the patch. False once the patch is refused: Fault()
    // says why, and nothing more is taken.
    bool Feed(const unsigned char* data, size_t length);
    // After the last piece: true with the output's MD5 when the patch ended
    // whole and wrote exactly the listed size.
    bool Finish(unsigned char md5[16]);

    PatchFault Fault() const { return m_fault; }
    uint64_t PatchBytes() const { return m_patchBytes; }

  private:
    bool Refuse(PatchFault fault);

    GzipInflater m_inflater;
    DeltaReader m_reader;
    uint64_t m_listedSize;
    uint64_t m_patchBytes = 0;
    uint64_t m_deltaBytes = 0;
    PatchFault m_fault = PatchFault::kNone;
    bool m_finished = false;
};
