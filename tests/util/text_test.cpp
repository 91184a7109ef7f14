/*
 * Pins down the text helpers with tables of inputs and expected results. GetField copies one field
 * into a caller's buffer and returns its length or -1, so its buffer is filled with '*' beforehand
 * to show which bytes were written. TrimSpace edits its argument in place, and IsIntegerText only
 * answers yes or no.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/text.h"

namespace {

struct GetFieldCase {
    const char* text;
    int index;
    char separator;
    // Leaves out the NUL: "abcdef" with 3 gives "abc" and takes four bytes of the buffer.
    int maxLen;
    // 0 is a field that exists but is empty, -1 one that does not: index 1 of "abc|" gives 0, of
    // "abc" gives -1.
    int expected;
    const char* field;  // for expected >= 0
};

const GetFieldCase kGetFieldCases[] = {
    {"a|b|c", 0, '|', 10, 1, "a"},
    {"a|b|c", 2, '|', 10, 1, "c"},
    {"a|b|c", 3, '|', 10, -1, nullptr},
    {"abc", 1, '|', 10, -1, nullptr},
    {"abc|", 1, '|', 10, 0, ""},
    {"a||b", 1, '|', 10, 0, ""},
    {"a||b", 2, '|', 10, 1, "b"},
    {"abcdef", 0, '|', 3, 3, "abc"},
    {"abc", 0, '|', 3, 3, "abc"},
    {"abcdef|gh", 0, '|', 0, 0, ""},
    {"", 0, '|', 10, 0, ""},
    {"", 1, '|', 10, -1, nullptr},
    {" a , b ", 1, ',', 10, 3, " b "},
    {"a|b", -1, '|', 10, -1, nullptr},
    {"a|b", 0, '|', -1, -1, nullptr},
    // The NUL that ends the text is no separator.
    {"ab", 0, '\0', 10, 2, "ab"},
    {"ab", 1, '\0', 10, -1, nullptr},
    // A separator byte splits even as the trail byte of a double-byte character.
    {"\x95|x|y", 1, '|', 10, 1, "x"},
};

TEST(GetFieldTest, CutsFieldsBySeparatorCount) {
    for (const GetFieldCase& c : kGetFieldCases) {
        SCOPED_TRACE(std::string(c.text) + " index " + std::to_string(c.index));
        // Room for the longest maxLen in the table, 10, with its NUL and one filler byte to check.
        char out[16];
        std::memset(out, '*', sizeof out);
        EXPECT_EQ(GetField(c.text, c.index, c.separator, out, c.maxLen), c.expected);
        if (c.expected >= 0) {
            EXPECT_STREQ(out, c.field);
            // Nothing past the NUL is touched.
            EXPECT_EQ(out[c.expected + 1], '*');
        } else {
            // A failed call must leave the buffer as it was, without even a NUL.
            EXPECT_EQ(out[0], '*');
        }
    }
}

TEST(GetFieldTest, NullPointersYieldMinusOne) {
    char out[4] = "xy";
    EXPECT_EQ(GetField(nullptr, 0, '|', out, 3), -1);
    EXPECT_STREQ(out, "xy");
    EXPECT_EQ(GetField("a", 0, '|', nullptr, 3), -1);
}

TEST(TrimSpaceTest, RemovesBlanksAtBothEndsOnly) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"\t  x y \r\n", "x y"}, {" \t\r\n ", ""},       {"", ""}, {"x", "x"},
        {"a \t b", "a \t b"},    {"\vx\f", "\vx\f"},  // only space, tab, CR and LF are blanks
        {"\n\nlead", "lead"},    {"trail\r\r", "trail"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        // A literal may not be written to, so TrimSpace gets a copy; inputs must stay under 32
        // bytes.
        std::strcpy(buffer, c.input);
        TrimSpace(buffer);
        EXPECT_STREQ(buffer, c.expected) << '"' << c.input << '"';
    }
    // Passes if the call simply returns.
    TrimSpace(nullptr);
}

TEST(IsIntegerTextTest, AcceptsOptionalMinusAndDigits) {
    // True promises neither a digit nor a value that fits: a lone "-" and twenty nines both pass.
    // Bytes above 0x7F are no digits.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"0", true},
        {"1024", true},
        {"-", true},
        {"-007", true},
        {"99999999999999999999", true},
        {"12a", false},
        {" 12", false},
        {"12 ", false},
        {"+12", false},
        {"", false},
        {"--1", false},
        {"1-", false},
        {"\xB3", false},
        {"1\xB9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIntegerText(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_FALSE(IsIntegerText(nullptr));
}

}  // namespace
