/*
 * Checks ParseContentRange against a table of header texts, valid and malformed. A valid text must
 * give all three numbers, and a refused one must leave the caller's total as it was.
 */
#include "download/content_range.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RangeCase {
    std::string text;
    bool valid;
    ContentRange range;
};

// Positions count from 0, so last must be below total: 99 goes with 100, not with 99. Numbers are
// held to 32 bits, which makes 4294967295 the largest total.
const RangeCase kCases[] = {
    {"bytes 0-0/1", true, {0, 0, 1}},
    {"bytes 10-99/100", true, {10, 99, 100}},
    {"BYTES 10-99/100", true, {10, 99, 100}},
    {"bytes 0-4294967294/4294967295", true, {0, 4294967294u, 4294967295u}},
    {"bytes 0-4294967295/4294967296", false, {}},
    {"bytes 00010-00099/00100", true, {10, 99, 100}},
    {"bytes */100", false, {}},
    {"bytes 10-99/*", false, {}},
    {"bytes 10-99/99", false, {}},
    {"bytes 99-10/100", false, {}},
    {"bytes 10-/100", false, {}},
    {"bytes -10-99/100", false, {}},
    {"bytes +10-99/100", false, {}},
    {"bytes 10 - 99/100", false, {}},
    {"bytes 10-99/100 ", false, {}},
    {"bytes  10-99/100", false, {}},
    {"bytes=10-99/100", false, {}},
    {"items 10-99/100", false, {}},
    {"bytes 10-99/100,1", false, {}},
    {"bytes 99999999999999999999-1/2", false, {}},
    {"", false, {}},
    {"bytes", false, {}},
};

TEST(ContentRangeTest, ReadsOnlyAWholeRangeWithinItsFile) {
    for (const RangeCase& c : kCases) {
        // Preset to a total that no row expects, so a write on failure shows.
        ContentRange range{7, 7, 7};
        EXPECT_EQ(ParseContentRange(c.text, &range), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(range.total, 7u) << c.text << ": changed on failure";
            continue;
        }
        EXPECT_EQ(range.first, c.range.first) << c.text;
        EXPECT_EQ(range.last, c.range.last) << c.text;
        EXPECT_EQ(range.total, c.range.total) << c.text;
    }
}

}  // namespace
