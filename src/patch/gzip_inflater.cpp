/*
 * Feeds zlib one piece of input at a time and hands each filled part of a fixed output buffer to
 * the taker. The z_stream carries the state between calls, so the pieces may be cut anywhere.
 * Output goes out before the gzip trailer is checked, so a taker may have seen bytes of a stream
 * that is refused later.
 */
#include "patch/gzip_inflater.h"

#include <algorithm>
#include <climits>

namespace {

// zlib's window bits for a gzip wrapper only: a raw or zlib stream is refused.
constexpr int kGzipOnly = 16 + MAX_WBITS;
constexpr size_t kOutputPiece = 64 * 1024;

}  // namespace

GzipInflater::GzipInflater() : m_output(kOutputPiece) {
    m_ready = inflateInit2(&m_stream, kGzipOnly) == Z_OK;
}

GzipInflater::~GzipInflater() {
    if (m_ready) inflateEnd(&m_stream);
}

PatchFault GzipInflater::Inflate(const unsigned char* data, size_t length, const Taker& take) {
    // The constructor cannot return a fault, so a failed inflateInit2 is reported here.
    if (!m_ready) return PatchFault::kOutOfMemory;
    while (length > 0) {
        // Also catches leftovers within one piece: if the stream ends after 80 of 100 bytes, the
        // loop comes back with 20.
        if (m_ended) return PatchFault::kTrailingBytes;
        // avail_in is a uInt, which may be narrower than size_t.
        const uInt piece = uInt(std::min<size_t>(length, UINT_MAX));
        m_stream.next_in = const_cast<unsigned char*>(data);
        m_stream.avail_in = piece;
        do {
            m_stream.next_out = m_output.data();
            m_stream.avail_out = uInt(m_output.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_MEM_ERROR) return PatchFault::kOutOfMemory;
            // Z_BUF_ERROR only says that more input is wanted; with input
            // still there it would never end.
            const bool wantsInput = result == Z_BUF_ERROR && m_stream.avail_in == 0;
            if (result != Z_OK && result != Z_STREAM_END && !wantsInput) {
                return PatchFault::kNotGzip;
            }
            const size_t made = m_output.size() - m_stream.avail_out;
            if (made > 0) {
                const PatchFault fault = take(m_output.data(), made);
                if (fault != PatchFault::kNone) return fault;
            }
            // A full output buffer may leave more inside zlib even with the input used up, so the
            // loop asks again; if nothing was left, the Z_BUF_ERROR is accepted above.
            m_ended = result == Z_STREAM_END;
        } while (!m_ended && (m_stream.avail_in > 0 || m_stream.avail_out == 0));
        const size_t used = piece - m_stream.avail_in;
        data += used;
        length -= used;
    }
    return PatchFault::kNone;
}
