// The transfer buffer: where 32 bits are all the address space there is, a
// length that 32 bits hold may still be more than can be had; and readying its
// pages ahead of the receiver never changes a byte the receiver wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "download/transfer_buffer.h"
#include "download/transfer_pages.h"
#include "platform/memory_advice.h"

namespace {

unsigned char PatternByte(size_t at) { return static_cast<unsigned char>((at * 131) >> 5); }

struct FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<unsigned char, FreeBytes>;

Bytes Allocate(size_t size) {
    Bytes bytes(static_cast<unsigned char*>(std::malloc(size)));
    if (!bytes) throw std::bad_alloc();
    return bytes;
}

size_t FirstDifference(const unsigned char* bytes, size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
        if (bytes[at] != PatternByte(at)) return at;
    }
    return end;
}

TEST(TransferBufferTest, ALengthBeyondTheAddressSpaceFailsAsMemoryAndTheNextStartsAfresh) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "needs a 32-bit build";
    TransferBuffer buffer;
    ASSERT_NE(buffer.Reserve(16), nullptr);
    EXPECT_THROW(buffer.Reserve(4000000000u), std::bad_alloc);
    EXPECT_NE(buffer.Reserve(16), nullptr);
}

TEST(TransferBufferTest, ReadiedPagesKeepTheirBytes) {
    constexpr size_t kSize = (4u << 20) + 5;
    Bytes bytes = Allocate(kSize);
    for (size_t at = 0; at < kSize; ++at) bytes.get()[at] = PatternByte(at);
    // Not page-aligned at either end: the pages around the block are readied too.
    ReadyPagesForWriting(bytes.get() + 3, kSize - 4);
    EXPECT_EQ(FirstDifference(bytes.get(), 0, kSize), kSize);
}

TEST(TransferBufferTest, BytesReceivedWhileThePagesAreReadiedStayAsReceived) {
    // Beyond the distance pages are readied ahead, in pieces that straddle pages.
    constexpr size_t kSize = 40u << 20;
    constexpr size_t kPiece = 64 * 1024 + 7;
    Bytes bytes = Allocate(kSize);
    {
        PageReadier pages(bytes.get(), kSize);
        for (size_t at = 0; at < kSize; at += kPiece) {
            const size_t end = std::min(kSize, at + kPiece);
            for (size_t i = at; i < end; ++i) bytes.get()[i] = PatternByte(i);
            pages.Filled(end);
        }
    }
    EXPECT_EQ(FirstDifference(bytes.get(), 0, kSize), kSize);
}

}  // namespace
