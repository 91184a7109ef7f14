/*
 * Checks the MD5 code first against fixed digests, then checks its stoppable and piecewise forms
 * against the one-shot DigestBuffer. Md5Hex is the yardstick for those later comparisons, so when
 * the fixed digests fail too, look there first. The stop callbacks also count their calls, which
 * pins how often a running digest asks. The last test covers the hex writer alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "util/md5.h"

namespace {

std::string Md5Hex(const unsigned char* data, uint32_t length) {
    unsigned char digest[16];
    DigestBuffer(data, length, digest);
    // Two digits for each of 16 bytes, and the closing NUL.
    char hex[33];
    BytesToHex(hex, digest, 16);
    return hex;
}

std::string Md5Hex(const std::string& text) {
    return Md5Hex(reinterpret_cast<const unsigned char*>(text.data()), uint32_t(text.size()));
}

TEST(Md5Test, MatchesTheRfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.message), c.digest) << c.message;
}

// Lengths around the block and padding boundaries, checked against coreutils' md5sum.
TEST(Md5Test, PadsEveryLengthAroundTheBlockBoundaries) {
    // MD5 adds one marker byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 + 1
    // + 8) and 56 spill into a second. 119 and 120 are the same edge one block later.
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "EF1772B6DFF9A122358552954AD0DF65"},  {56, "3B0C8AC703F828B04C6C197006D17218"},
        {57, "652B906D60AF96844EBD21B674F35E93"},  {63, "B06521F39153D618550606BE297466D5"},
        {64, "014842D480B571495A4A0363793F7367"},  {65, "C743A45E0D2E6A95CB859ADAE0248435"},
        {119, "8A7BD0732ED6A28CE75F6DABC90E1613"}, {120, "5F61C0CCAD4CAC44C75FF505E1F1E537"},
        {128, "E510683B3F5FFE4093D021808BC6FF70"}, {1000, "CABE45DCC9AE5B66BA86600CCA6B8BA8"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(Md5Test, DigestDoesNotDependOnTheAlignmentOfTheData) {
    const std::string message(1000, 'a');
    // Eight spare bytes keep the message inside the buffer at offsets 0 to 7.
    std::vector<unsigned char> buffer(message.size() + 8);
    for (size_t offset = 0; offset < 8; ++offset) {
        std::memcpy(buffer.data() + offset, message.data(), message.size());
        EXPECT_EQ(Md5Hex(buffer.data() + offset, uint32_t(message.size())),
                  "CABE45DCC9AE5B66BA86600CCA6B8BA8")
            << offset;
    }
}

TEST(Md5Test, EmptyInputMayBeNull) {
    EXPECT_EQ(Md5Hex(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Md5Test, TheStoppableDigestIsTheSameAcrossItsBlocks) {
    // Must equal the amount digested between two questions to the callback, or the count checked
    // below is wrong.
    const uint32_t kBlock = 1u << 20;
    std::vector<unsigned char> data(3 * kBlock + 5);
    // i * 7 alone repeats every 256 bytes, which would make all the 1 MiB blocks alike. The i /
    // 251 term moves each block's bytes by 81 or 82 from the one before, so a block skipped or
    // read twice changes the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    for (uint32_t length : {0u, 1u, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5}) {
        unsigned char digest[16];
        int asked = 0;
        ASSERT_TRUE(DigestBufferUnlessStopped(data.data(), length, digest, [&asked] {
            ++asked;
            return false;
        }));
        char hex[33];
        BytesToHex(hex, digest, 16);
        EXPECT_EQ(hex, Md5Hex(data.data(), length)) << length;
        // One question for each block begun, rounded up: length 0 asks 0 times, kBlock once,
        // kBlock + 1 twice, and 3 * kBlock + 5 four times.
        EXPECT_EQ(asked, static_cast<int>((length + kBlock - 1) / kBlock)) << length;
    }
}

TEST(Md5Test, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + i / 97);
    // Sizes on both sides of the 64-byte block make the stream carry partial blocks between calls;
    // 333 leaves a last piece of one byte, and 1000 is the whole at once.
    for (uint32_t piece : {1u, 63u, 64u, 65u, 333u, 1000u}) {
        Md5Stream stream;
        for (uint32_t at = 0; at < data.size(); at += piece) {
            const uint32_t take = std::min<uint32_t>(piece, uint32_t(data.size()) - at);
            ASSERT_TRUE(stream.AbsorbUnlessStopped(data.data() + at, take, [] { return false; }));
        }
        unsigned char digest[16];
        stream.Final(digest);
        char hex[33];
        BytesToHex(hex, digest, 16);
        EXPECT_EQ(hex, Md5Hex(data.data(), uint32_t(data.size()))) << piece;
    }
}

TEST(Md5Test, AStopEndsTheDigestBeforeTheNextBlock) {
    std::vector<unsigned char> data(64u << 20);
    unsigned char digest[16] = {};
    int asked = 0;
    // The callback lets the first block through and stops at its second call. A digest that
    // ignored it would go on asking for the rest of the 64 MiB. The contents of `digest` are not
    // checked after a stop.
    EXPECT_FALSE(DigestBufferUnlessStopped(data.data(), static_cast<uint32_t>(data.size()), digest,
                                           [&asked] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2) << "one block digested, then the stop seen";
}

TEST(BytesToHexTest, WritesUpperCaseHighNibbleFirst) {
    const unsigned char bytes[] = {0x0A, 0xF0, 0x00, 0xFF, 0x9B};
    char out[16];
    std::memset(out, '*', sizeof out);
    BytesToHex(out, bytes, 2);
    EXPECT_STREQ(out, "0AF0");
    BytesToHex(out, bytes, 5);
    EXPECT_STREQ(out, "0AF000FF9B");
    // Five bytes give ten digits and a NUL at out[10], so out[11] must still hold the filler.
    EXPECT_EQ(out[11], '*');
    // A count of zero or less still writes the NUL, so the text from the call before must be gone.
    for (int count : {0, -1}) {
        BytesToHex(out, bytes, count);
        EXPECT_STREQ(out, "");
    }
}

}  // namespace
