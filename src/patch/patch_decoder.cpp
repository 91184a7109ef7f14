#include "patch/patch_decoder.h"

namespace {

// Inflated, no useful patch is much longer than its file: a window's ADD
// data is at most its target, and the rest is a few bytes per instruction.
// Past this the stream is a gzip bomb, whatever it would write.
uint64_t MaxDeltaBytes(uint64_t listedSize) { return 2 * listedSize + 64 * 1024; }

}  // namespace

PatchDecoder::PatchDecoder(PatchSource& source, PatchSink& sink, uint64_t listedSize,
                           size_t maxWindow)
    : m_reader(source, sink, listedSize, maxWindow), m_listedSize(listedSize) {}

bool PatchDecoder::Refuse(PatchFault fault) {
    m_fault = fault;
    return false;
}

bool PatchDecoder::Feed(const unsigned char* data, size_t length) {
    if (m_fault != PatchFault::kNone || m_finished) return false;
    m_patchBytes += length;
    if (m_patchBytes > m_listedSize) return Refuse(PatchFault::kPatchTooLong);
    const uint64_t maxDelta = MaxDeltaBytes(m_listedSize);
    const PatchFault fault =
        m_inflater.Inflate(data, length, [&](const unsigned char* delta, size_t made) {
            m_deltaBytes += made;
            if (m_deltaBytes > maxDelta) return PatchFault::kDeltaTooLong;
            return m_reader.Take(delta, made);
        });
    return fault == PatchFault::kNone || Refuse(fault);
}

bool PatchDecoder::Finish(unsigned char md5[16]) {
    if (m_fault != PatchFault::kNone || m_finished) return false;
    m_finished = true;
    if (!m_inflater.Ended()) return Refuse(PatchFault::kCutShort);
    const PatchFault fault = m_reader.End();
    if (fault != PatchFault::kNone) return Refuse(fault);
    m_reader.Digest(md5);
    return true;
}
