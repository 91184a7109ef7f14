// The transfer buffer where 32 bits are all the address space there is: a
// length that 32 bits hold may still be more than can be had.
#include <gtest/gtest.h>

#include <new>

#include "download/transfer_buffer.h"

namespace {

TEST(TransferBufferTest, ALengthBeyondTheAddressSpaceFailsAsMemoryAndTheNextStartsAfresh) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "needs a 32-bit build";
    TransferBuffer buffer;
    ASSERT_NE(buffer.Reserve(16), nullptr);
    EXPECT_THROW(buffer.Reserve(4000000000u), std::bad_alloc);
    EXPECT_NE(buffer.Reserve(16), nullptr);
}

}  // namespace
