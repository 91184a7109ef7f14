// The status text's cut and the progress position's arithmetic.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "download/run_reporter.h"
#include "download/status.h"

namespace {

struct CutCase {
    std::string text;
    std::string kept;
};

class StatusCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(StatusCutTest, KeepsAtMost255BytesAndWholeCharacters) {
    SetStatus("%s", GetParam().text.c_str());
    EXPECT_EQ(std::string(g_szStatus), GetParam().kept);
}

const std::string k254(254, 'a');
const std::string k255(255, 'a');
const std::string kHan = "\xD5\xFD";  // one double-byte character

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Status, StatusCutTest,
    ::testing::Values(CutCase{"short", "short"}, CutCase{k255, k255}, CutCase{k255 + "b", k255},
                      // A character that would end past byte 255 goes whole.
                      CutCase{k254 + kHan, k254}, CutCase{k254 + kHan + "b", k254},
                      CutCase{"a" + k254.substr(1) + "b" + kHan, k254 + "b"},
                      // A second byte counts with its lead byte whatever its value.
                      CutCase{"ab" + Repeat("\x81\x5C", 127), "ab" + Repeat("\x81\x5C", 126)},
                      CutCase{"b" + Repeat("\x81\x81", 128), "b" + Repeat("\x81\x81", 127)},
                      // Longer than any text the worker formats.
                      CutCase{std::string(5000, 'q'), std::string(255, 'q')}));

TEST(StatusTest, FormatsArgumentsAndPublishesAWholeCopy) {
    SetStatus("%s(%d)", "x", -7);
    EXPECT_STREQ(g_szStatus, "x(-7)");
    PublishShownText();
    SetStatus("later");
    char shown[kStatusBytes];
    CopyShownText(shown);
    EXPECT_STREQ(shown, "x(-7)");
}

struct PositionCase {
    uint32_t done;
    uint32_t total;
    int32_t position;
};

class ProgressPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ProgressPositionTest, DividesFirstThenScalesAndTruncates) {
    EXPECT_EQ(ProgressPosition(GetParam().done, GetParam().total), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressPositionTest,
                         ::testing::Values(PositionCase{29, 100, 28}, PositionCase{57, 100, 56},
                                           PositionCase{100, 100, 100}, PositionCase{1, 3, 33},
                                           PositionCase{0, 100, 0},
                                           // A length-less body beyond its listed size.
                                           PositionCase{250, 100, 250},
                                           // A negative listed size counts as a large unsigned one.
                                           PositionCase{4096, 0xFFFFFFFBu, 0},
                                           PositionCase{0xFFFFFFFFu, 0xFFFFFFFFu, 100},
                                           // Beyond what the posted value holds.
                                           PositionCase{0xFFFFFFFFu, 1, INT32_MAX}));

}  // namespace
