// The patch decoder on arbitrary deltas. The input is a small head, then a
// VCDIFF delta that the target wraps in gzip (or, on a flag, hands over as
// the gzip stream itself), so that the fuzzer explores the delta, not CRCs.
// Whatever is applied must be exactly the listed size, with the MD5 of what
// was written; nothing may be written past the listed size.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "patch/memory_source.h"
#include "patch/patch_decoder.h"
#include "util/md5.h"

namespace {

// The old file of tests/patch/fixtures/every-instruction, so that its delta
// in the corpus applies whole.
constexpr char kOld[] = "The quick brown fox jumps over the lazy dog.\n";
// Small, so that a hostile window costs the fuzzer little time.
constexpr size_t kMaxWindow = 1 << 20;

class CheckedSink : public PatchSink {
  public:
    explicit CheckedSink(uint64_t limit) : m_limit(limit) {}
    bool Write(const unsigned char* data, size_t length) override {
        if (length > m_limit - bytes.size()) std::abort();
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    std::string bytes;

  private:
    uint64_t m_limit;
};

std::string Gzip(const uint8_t* data, size_t size) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort();
    }
    std::string out(deflateBound(&stream, uLong(size)), '\0');
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

// The head: the listed size less one (3 bytes, little-endian, taken modulo
// 1 MiB), the piece the patch is fed in less one (1 byte), and a flag byte
// (bit 0: the rest is the gzip stream as it is).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint64_t listed =
        1 + ((uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16) % (1 << 20));
    const size_t piece = size_t(data[3]) + 1;
    const bool asItIs = (data[4] & 1) != 0;
    const std::string patch = asItIs
                                  ? std::string(reinterpret_cast<const char*>(data + 5), size - 5)
                                  : Gzip(data + 5, size - 5);
    MemorySource source(kOld);
    CheckedSink sink(listed);
    PatchDecoder decoder(source, sink, listed, kMaxWindow);
    bool fed = true;
    for (size_t at = 0; fed && at < patch.size(); at += piece) {
        const size_t length = patch.size() - at < piece ? patch.size() - at : piece;
        fed = decoder.Feed(reinterpret_cast<const unsigned char*>(patch.data() + at), length);
    }
    unsigned char digest[16];
    if (!fed || !decoder.Finish(digest)) {
        if (decoder.Fault() == PatchFault::kNone) std::abort();
        return 0;
    }
    if (sink.bytes.size() != listed) std::abort();
    Md5Stream md5;
    md5.Update(reinterpret_cast<const unsigned char*>(sink.bytes.data()), sink.bytes.size());
    unsigned char expected[16];
    md5.Final(expected);
    if (std::memcmp(digest, expected, 16) != 0) std::abort();
    return 0;
}
