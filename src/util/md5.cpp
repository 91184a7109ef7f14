/*
 * Computes MD5 digests, in one call or piece by piece, and writes bytes as hexadecimal. Both ways
 * share one path: MD5Init sets the state, MD5Update feeds whole blocks to TransformBlocks and
 * keeps the remainder in the context, and MD5Final pads, writes the digest and wipes the context.
 * Md5Stream owns such a context between calls. After Final its context is all zeros, not a fresh
 * start, so another digest needs another stream.
 */
#include "util/md5.h"

#include <cstddef>
#include <cstring>

// Declared outside the unnamed namespace because the header names this type for Md5Stream's
// pointer; inside, it would be a different type.
struct MD5Context {
    uint32_t state[4];
    // Counts the message bytes so far, and modulo 64 it also tells how many bytes of `buffer` are
    // valid, so no separate fill count can disagree with it.
    uint64_t byteCount;
    unsigned char buffer[64];  // the start of a block that is not complete yet
};

namespace {

// Byte by byte, so the result is the same on any host; compilers turn it into one load.
inline uint32_t LoadLittleEndian(const unsigned char* p) {
    // Each byte is widened before its shift, since a plain int could overflow at << 24. The bytes
    // 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLittleEndian(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

// `n` must lie between 1 and 31: with 0 the right shift would be by 32 bits, which is undefined.
// The steps below pass 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The expression picks the bit of c where b has a 1 and the bit of d where b has a 0. It equals (b
// & c) | (~b & d) with one operation less.
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a += (d ^ (b & (c ^ d))) + x + t;
    a = RotateLeft(a, s) + b;
}

// (b & d) | (c & ~d) as a sum of its two disjoint halves: the half that does not
// wait for b can be added while b is still being computed.
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a += (c & ~d) + x + t;
    a += b & d;
    a = RotateLeft(a, s) + b;
}

inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a += (b ^ c ^ d) + x + t;
    a = RotateLeft(a, s) + b;
}

inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a += (c ^ (b | ~d)) + x + t;
    a = RotateLeft(a, s) + b;
}

// Absorbs `blockCount` 64-byte blocks read straight from `data`.
void TransformBlocks(uint32_t state[4], const unsigned char* data, size_t blockCount) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blockCount > 0; --blockCount, data += 64) {
        const uint32_t x0 = LoadLittleEndian(data), x1 = LoadLittleEndian(data + 4),
                       x2 = LoadLittleEndian(data + 8), x3 = LoadLittleEndian(data + 12),
                       x4 = LoadLittleEndian(data + 16), x5 = LoadLittleEndian(data + 20),
                       x6 = LoadLittleEndian(data + 24), x7 = LoadLittleEndian(data + 28),
                       x8 = LoadLittleEndian(data + 32), x9 = LoadLittleEndian(data + 36),
                       x10 = LoadLittleEndian(data + 40), x11 = LoadLittleEndian(data + 44),
                       x12 = LoadLittleEndian(data + 48), x13 = LoadLittleEndian(data + 52),
                       x14 = LoadLittleEndian(data + 56), x15 = LoadLittleEndian(data + 60);
        // The values before the block, added back after its 64 steps.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Each step changes only its first argument and reads the other three, so the variables
        // change roles from call to call instead of being moved. Every result feeds the next step,
        // so the calls cannot be reordered. This round takes the words in order, x0 to x15.
        StepF(a, b, c, d, x0, 7, 0xd76aa478);
        StepF(d, a, b, c, x1, 12, 0xe8c7b756);
        StepF(c, d, a, b, x2, 17, 0x242070db);
        StepF(b, c, d, a, x3, 22, 0xc1bdceee);
        StepF(a, b, c, d, x4, 7, 0xf57c0faf);
        StepF(d, a, b, c, x5, 12, 0x4787c62a);
        StepF(c, d, a, b, x6, 17, 0xa8304613);
        StepF(b, c, d, a, x7, 22, 0xfd469501);
        StepF(a, b, c, d, x8, 7, 0x698098d8);
        StepF(d, a, b, c, x9, 12, 0x8b44f7af);
        StepF(c, d, a, b, x10, 17, 0xffff5bb1);
        StepF(b, c, d, a, x11, 22, 0x895cd7be);
        StepF(a, b, c, d, x12, 7, 0x6b901122);
        StepF(d, a, b, c, x13, 12, 0xfd987193);
        StepF(c, d, a, b, x14, 17, 0xa679438e);
        StepF(b, c, d, a, x15, 22, 0x49b40821);

        // The second round takes word (5 * i + 1) % 16 at its step i, counted from 0: 1, 6, 11,
        // then 16 % 16 = 0.
        StepG(a, b, c, d, x1, 5, 0xf61e2562);
        StepG(d, a, b, c, x6, 9, 0xc040b340);
        StepG(c, d, a, b, x11, 14, 0x265e5a51);
        StepG(b, c, d, a, x0, 20, 0xe9b6c7aa);
        StepG(a, b, c, d, x5, 5, 0xd62f105d);
        StepG(d, a, b, c, x10, 9, 0x02441453);
        StepG(c, d, a, b, x15, 14, 0xd8a1e681);
        StepG(b, c, d, a, x4, 20, 0xe7d3fbc8);
        StepG(a, b, c, d, x9, 5, 0x21e1cde6);
        StepG(d, a, b, c, x14, 9, 0xc33707d6);
        StepG(c, d, a, b, x3, 14, 0xf4d50d87);
        StepG(b, c, d, a, x8, 20, 0x455a14ed);
        StepG(a, b, c, d, x13, 5, 0xa9e3e905);
        StepG(d, a, b, c, x2, 9, 0xfcefa3f8);
        StepG(c, d, a, b, x7, 14, 0x676f02d9);
        StepG(b, c, d, a, x12, 20, 0x8d2a4c8a);

        // Here the word is (3 * i + 5) % 16: 5, 8, 11, 14, then 17 % 16 = 1.
        StepH(a, b, c, d, x5, 4, 0xfffa3942);
        StepH(d, a, b, c, x8, 11, 0x8771f681);
        StepH(c, d, a, b, x11, 16, 0x6d9d6122);
        StepH(b, c, d, a, x14, 23, 0xfde5380c);
        StepH(a, b, c, d, x1, 4, 0xa4beea44);
        StepH(d, a, b, c, x4, 11, 0x4bdecfa9);
        StepH(c, d, a, b, x7, 16, 0xf6bb4b60);
        StepH(b, c, d, a, x10, 23, 0xbebfbc70);
        StepH(a, b, c, d, x13, 4, 0x289b7ec6);
        StepH(d, a, b, c, x0, 11, 0xeaa127fa);
        StepH(c, d, a, b, x3, 16, 0xd4ef3085);
        StepH(b, c, d, a, x6, 23, 0x04881d05);
        StepH(a, b, c, d, x9, 4, 0xd9d4d039);
        StepH(d, a, b, c, x12, 11, 0xe6db99e5);
        StepH(c, d, a, b, x15, 16, 0x1fa27cf8);
        StepH(b, c, d, a, x2, 23, 0xc4ac5665);

        // Here the word is 7 * i % 16: 0, 7, 14, then 21 % 16 = 5.
        StepI(a, b, c, d, x0, 6, 0xf4292244);
        StepI(d, a, b, c, x7, 10, 0x432aff97);
        StepI(c, d, a, b, x14, 15, 0xab9423a7);
        StepI(b, c, d, a, x5, 21, 0xfc93a039);
        StepI(a, b, c, d, x12, 6, 0x655b59c3);
        StepI(d, a, b, c, x3, 10, 0x8f0ccc92);
        StepI(c, d, a, b, x10, 15, 0xffeff47d);
        StepI(b, c, d, a, x1, 21, 0x85845dd1);
        StepI(a, b, c, d, x8, 6, 0x6fa87e4f);
        StepI(d, a, b, c, x15, 10, 0xfe2ce6e0);
        StepI(c, d, a, b, x6, 15, 0xa3014314);
        StepI(b, c, d, a, x13, 21, 0x4e0811a1);
        StepI(a, b, c, d, x4, 6, 0xf7537e82);
        StepI(d, a, b, c, x11, 10, 0xbd3af235);
        StepI(c, d, a, b, x2, 15, 0x2ad7d2bb);
        StepI(b, c, d, a, x9, 21, 0xeb86d391);

        // The sums wrap modulo 2^32, as the algorithm requires, and are the starting values of the
        // next block.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// Leaves `buffer` unset: with a byte count of 0 none of it counts as data.
void MD5Init(MD5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.byteCount = 0;
}

// Fills up a started block first, then hashes whole blocks straight from `data`, then keeps the
// rest. With 10 bytes buffered and 150 given, 54 complete the block, 64 of the remaining 96 are
// hashed in place and 32 are buffered.
void MD5Update(MD5Context& context, const unsigned char* data, size_t length) {
    if (length == 0) return;  // data may be null then
    // Must be read before the count is advanced, or it would give the fill after this piece
    // instead of before it.
    size_t buffered = size_t(context.byteCount % 64);
    context.byteCount += length;
    if (buffered > 0) {
        const size_t take = length < 64 - buffered ? length : 64 - buffered;
        std::memcpy(context.buffer + buffered, data, take);
        data += take;
        length -= take;
        buffered += take;
        // Still short of a block, so all the input is in the buffer; going on would copy over its
        // start.
        if (buffered < 64) return;
        TransformBlocks(context.state, context.buffer, 1);
    }
    // From here the buffer holds nothing pending. Fewer than 64 bytes left make this a call with 0
    // blocks, which leaves the state as it is.
    TransformBlocks(context.state, data, length / 64);
    std::memcpy(context.buffer, data + length / 64 * 64, length % 64);
}

// Volatile stores, so that the compiler cannot drop the wipe of a context it sees die.
void Wipe(MD5Context& context) {
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(&context);
    // `context` is a reference, so sizeof gives the size of the whole struct, not that of a
    // pointer.
    for (size_t i = 0; i < sizeof context; ++i) p[i] = 0;
}

void MD5Final(MD5Context& context, unsigned char digest[16]) {
    unsigned char lengthBytes[8];
    // Taken before the padding goes in, because MD5Update counts the padding bytes too.
    const uint64_t bitCount = context.byteCount * 8;
    StoreLittleEndian(lengthBytes, uint32_t(bitCount));
    StoreLittleEndian(lengthBytes + 4, uint32_t(bitCount >> 32));

    // 0x80, then zeros up to 56 bytes into a block, then the length: at least one padding byte.
    static const unsigned char kPadding[64] = {0x80};
    const size_t buffered = size_t(context.byteCount % 64);
    // Brings the fill to 56 modulo 64. With 3 bytes buffered it adds 53; with 60 there is no room
    // left for the length, so it adds 60 and ends 56 bytes into the next block. The most is 64, at
    // exactly 56 buffered, which is the size of kPadding.
    MD5Update(context, kPadding, buffered < 56 ? 56 - buffered : 120 - buffered);
    // These 8 bytes complete the last block, so MD5Update hashes it at once and the state is final
    // below.
    MD5Update(context, lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i) StoreLittleEndian(digest + 4 * i, context.state[i]);
    Wipe(context);
}

}  // namespace

void DigestBuffer(const unsigned char* data, uint32_t length, unsigned char digest[16]) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, data, length);
    MD5Final(context, digest);
}

Md5Stream::Md5Stream() : m_context(new MD5Context) { MD5Init(*m_context); }

// The wipe runs before the pointer member frees the context. After Final it merely clears zeros
// again.
Md5Stream::~Md5Stream() { Wipe(*m_context); }

void Md5Stream::Update(const unsigned char* data, size_t length) {
    MD5Update(*m_context, data, length);
}

// On false the stream has absorbed the blocks before the stop, so its state covers only part of
// the piece and a digest from it would not be that of the whole.
bool Md5Stream::AbsorbUnlessStopped(const unsigned char* data, uint32_t length,
                                    const std::function<bool()>& stopRequested) {
    // About a millisecond of work between two looks at the stop request.
    constexpr uint32_t kBlockBytes = 1u << 20;
    for (uint32_t done = 0; done < length;) {
        // Asked before each block, the first included, but not after the last: 2.5 megabytes mean
        // three questions, and a stop during the third block goes unnoticed here. With a length of
        // 0 it is not asked at all.
        if (stopRequested()) return false;
        // `done` is below `length` here, so the subtraction cannot wrap, and the shorter last
        // block ends the loop exactly at `length`.
        const uint32_t take = length - done < kBlockBytes ? length - done : kBlockBytes;
        Update(data + done, take);
        done += take;
    }
    return true;
}

void Md5Stream::Final(unsigned char digest[16]) { MD5Final(*m_context, digest); }

// When stopped, `digest` is left untouched and the stream's destructor wipes the partial state.
bool DigestBufferUnlessStopped(const unsigned char* data, uint32_t length, unsigned char digest[16],
                               const std::function<bool()>& stopRequested) {
    Md5Stream stream;
    if (!stream.AbsorbUnlessStopped(data, length, stopRequested)) return false;
    stream.Final(digest);
    return true;
}

// `out` needs room for 2 * count + 1 characters. The high half of a byte comes first, so 0x3F
// becomes "3F".
void BytesToHex(char* out, const unsigned char* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    *out = '\0';
}
