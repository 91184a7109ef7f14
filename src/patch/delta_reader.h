// The VCDIFF delta (RFC 3284) as it is inflated, in pieces of any length:
// its header, then window after window, each decoded and checked whole and
// only then written to the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch/byte_block.h"
#include "patch/patch_fault.h"
#include "patch/patch_ports.h"
#include "patch/source_cache.h"
#include "patch/window_decoder.h"
#include "util/md5.h"

class DeltaReader {
  public:
    DeltaReader(PatchSource& source, PatchSink& sink, uint64_t outputSize, size_t maxWindow);

    // The next bytes of the delta.
    PatchFault Take(const unsigned char* data, size_t length);
    // After the last byte: the delta must end after a whole window, with the
    // output at the expected size.
    PatchFault End();
    // The MD5 of the output; once, after End() found no fault.
    void Digest(unsigned char digest[16]) { m_md5.Final(digest); }

  private:
    enum class State { kHeader, kApplicationHeader, kWindowHeader, kWindowDelta };

    PatchFault TakeHeaderByte(unsigned char byte);
    PatchFault ParseHeader();
    PatchFault ParseWindowHeader();
    PatchFault FinishWindow();

    SourceCache m_source;
    PatchSink& m_sink;
    uint64_t m_outputSize;
    size_t m_maxWindow;
    State m_state = State::kHeader;
    std::vector<unsigned char> m_pending;  // a header not yet whole: a few bytes
    uint64_t m_skip = 0;                   // application header bytes still to pass over
    WindowFrame m_frame;
    ByteBlock m_delta;  // the window's delta encoding as it arrives
    size_t m_deltaLength = 0;
    size_t m_deltaHeld = 0;
    ByteBlock m_target;
    uint64_t m_written = 0;
    Md5Stream m_md5;
};
