/*
 * Builds VCDIFF deltas byte by byte and packs them as gzip. A caller appends window sections to a
 * header and compresses the sum. Lengths of the sections are computed from their contents, but the
 * other fields are written as given, even where they contradict each other.
 */
#include "patch/delta_text.h"

#include <zlib.h>

#include <stdexcept>

std::string VcdInteger(uint64_t value) {
    // Seven bits go into each byte, and all but the last have the top bit set: 300 becomes 82 2C,
    // and 0 becomes a single zero byte.
    std::string digits(1, char(value & 0x7F));
    while ((value >>= 7) != 0) digits.insert(digits.begin(), char(0x80 | (value & 0x7F)));
    return digits;
}

std::string VcdHeader(uint8_t indicator) {
    // The explicit length keeps the zero version byte.
    return std::string("\xD6\xC3\xC4\x00", 4) + char(indicator);
}

std::string VcdWindowBytes(const VcdWindow& window) {
    std::string delta = VcdInteger(window.targetLength) + char(window.deltaIndicator) +
                        VcdInteger(window.data.size()) + VcdInteger(window.instructions.size()) +
                        VcdInteger(window.addresses.size());
    if ((window.indicator & 4) != 0) {
        for (int shift = 24; shift >= 0; shift -= 8) delta += char(window.adler32 >> shift);
    }
    delta += window.data + window.instructions + window.addresses;
    std::string bytes(1, char(window.indicator));
    if ((window.indicator & 3) != 0) {
        bytes += VcdInteger(window.sourceLength) + VcdInteger(window.sourcePosition);
    }
    return bytes + VcdInteger(delta.size()) + delta;
}

std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // With deflateBound's room, one deflate call can finish the stream.
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

uint32_t Adler32Of(const std::string& bytes) {
    return uint32_t(adler32_z(1, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}
