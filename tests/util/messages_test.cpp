/*
 * Walks kCatalogue and checks each message against its UTF-8 original, once through UTF-16 with
 * the decoder written here, and once by converting directly each way.
 */
#include <gtest/gtest.h>

#include "platform/text_encoding.h"
#include "util/catalogue_originals.h"

namespace {

// UTF-8 to UTF-16 by hand, so the check does not lean on the converter it checks.
std::u16string Utf16FromUtf8(const char* text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t c;
        if (*p < 0x80) {
            c = *p++;
        } else if ((*p & 0xE0) == 0xC0) {
            c = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else {
            // Whatever is not one or two bytes long is taken as three, so the text must be well
            // formed and hold no four-byte characters. "无" is E6 97 A0: 0x6000 | 0x5C0 | 0x20
            // gives U+65E0.
            c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        }
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

TEST(MessagesTest, EveryTextIsItsChineseOriginalInCodePage936) {
    for (const CatalogueEntry& entry : kCatalogue) {
        EXPECT_EQ(Cp936ToUtf16(entry.cp936), Utf16FromUtf8(entry.utf8)) << entry.utf8;
    }
}

TEST(MessagesTest, Utf8RoundTripsThroughCodePage936) {
    for (const CatalogueEntry& entry : kCatalogue) {
        EXPECT_EQ(Cp936ToUtf8(entry.cp936), entry.utf8);
        EXPECT_EQ(Utf8ToCp936(entry.utf8), entry.cp936);
    }
}

}  // namespace
