// Tampered instructions against the keys a build trusts, checked by this
// platform's verifier: OpenSSL on Linux, CNG under Windows and Wine.
#include "download/instruction_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "download/instruction_signature.h"
#include "download/signing_keys.h"
#include "signing/signed_fixtures.h"

namespace {

// The cast matters: toupper is undefined for negative values, which a plain char may hold.
std::string Uppercase(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Flips the lowest bit, so '4' becomes '5' and the length stays the same. The index must lie
// inside the text; the search for '\xd6' below relies on kList holding that byte.
std::string WithByteChanged(std::string text, size_t at) {
    text[at] = char(text[at] ^ 1);
    return text;
}

const std::string kList = fixture::kList;
const std::string kSignA = fixture::kSignByA;
// A block that is opened but never closed. Key text that cannot be read must refuse everything,
// not count as a build without keys.
const std::string kKeysUnterminated = "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQ==\n";

struct TrustCase {
    const char* name;
    std::string keys;
    std::string list;
    std::string load;
    // Tells a missing signature, passed as a null pointer, from one that is present but empty.
    bool hasSign;
    std::string sign;
    bool trusted;
};

// Each refused row departs from a trusted one in one respect. A signature text is 128 lowercase
// hex digits, so lengths 126, 127 and 129 fail, as do uppercase digits. EntryWithoutMd5Signed
// carries a signature made for its own list and is still refused, because with keys present an
// entry needs a digest; NoKeysNoSign takes the same list.
std::vector<TrustCase> TrustCases() {
    const std::string keys = kBuiltInSigningKeys;
    const std::string load = fixture::kLoad;
    return {
        {"SignedByFirstKey", keys, kList, load, true, kSignA, true},
        {"SignedByRotatedKey", keys, kList, load, true, fixture::kSignByA2, true},
        {"ListByteChanged", keys, WithByteChanged(kList, 20), load, true, kSignA, false},
        {"CodePageByteChanged", keys, WithByteChanged(kList, kList.find('\xd6')), load, true,
         kSignA, false},
        {"LoadChanged", keys, kList, "evil.exe", true, kSignA, false},
        {"LoadEmptied", keys, kList, "", true, kSignA, false},
        {"SignedByAnotherKey", keys, kList, load, true, fixture::kSignByB, false},
        {"SignCut", keys, kList, load, true, kSignA.substr(0, 126), false},
        {"SignOneDigitShort", keys, kList, load, true, kSignA.substr(0, 127), false},
        {"SignOneDigitLong", keys, kList, load, true, kSignA + "0", false},
        {"SignUppercase", keys, kList, load, true, Uppercase(kSignA), false},
        {"SignNotHex", keys, kList, load, true, "g" + kSignA.substr(1), false},
        {"SignWithBlank", keys, kList, load, true, " " + kSignA.substr(1), false},
        {"SignEmpty", keys, kList, load, true, "", false},
        {"SignMissing", keys, kList, load, false, "", false},
        {"SignatureBitFlipped", keys, kList, load, true, WithByteChanged(kSignA, 127), false},
        {"EntryWithoutMd5Signed", keys, fixture::kNoMd5List, load, true, fixture::kNoMd5SignByA,
         false},
        {"KeysUnreadable", kKeysUnterminated, kList, load, true, kSignA, false},
        {"KeysWithoutAKey", "no key here", kList, load, true, kSignA, false},
        {"NoKeysSignIgnored", "", kList, load, true, "not a signature", true},
        {"NoKeysNoSign", "", fixture::kNoMd5List, load, false, "", true},
    };
}

// GoogleTest finds this through the parameter's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class InstructionTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(InstructionTrust, OnlyInstructionsSignedByABuiltInKeyAreTaken) {
    const TrustCase& c = GetParam();
    EXPECT_EQ(InstructionsTrusted(c.keys.c_str(), c.list.c_str(), c.load.c_str(),
                                  c.hasSign ? c.sign.c_str() : nullptr),
              c.trusted);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tampered, InstructionTrust, ::testing::ValuesIn(TrustCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Together with the SignUppercase row this leaves one accepted spelling for each signature.
TEST(SignText, RoundTripsAndIsLowercase) {
    InstructionSignature signature;
    ASSERT_TRUE(ParseSignText(fixture::kSignByA, &signature));
    EXPECT_EQ(SignText(signature), fixture::kSignByA);
}

// The newline marks where the list ends, so a character moved from the list to the load text
// changes the message. Bytes above 0x7F go in unconverted.
TEST(SignedMessage, IsThePrefixListAndLoadAsBytes) {
    EXPECT_EQ(SignedMessage("a,1,x", "\xd6\xd0.exe"),
              "upgrade-instructions-v1\na,1,x\n\xd6\xd0.exe");
}

TEST(PublicKeys, EachBlockIsDecodedStrictly) {
    std::vector<std::vector<uint8_t>> keys;
    ASSERT_TRUE(DecodePublicKeys(kBuiltInSigningKeys, &keys));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].size(), 91u);  // a P-256 SubjectPublicKeyInfo
    EXPECT_EQ(keys[1].size(), 91u);

    const std::string block = "-----BEGIN PUBLIC KEY-----\n";
    const std::string end = "\n-----END PUBLIC KEY-----\n";
    // In turn: a stray character, a group of three, data after padding, too much padding, unused
    // bits that are not zero, and an empty body. "QR==" would decode to 'A' like "QQ==", but
    // leaves the bits 0001 over.
    for (const char* body : {"QUJD!", "QUJ", "QQ=A", "QQ===", "QR==", ""}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(DecodePublicKeys((block + body + end).c_str(), &keys));
    }
    // A line break inside the body is allowed: "QUJD" gives ABC and "RA==" gives D. The result
    // holds this one block only, so earlier keys are not kept.
    ASSERT_TRUE(DecodePublicKeys((block + "QUJD\r\nRA==" + end).c_str(), &keys));
    EXPECT_EQ(keys, (std::vector<std::vector<uint8_t>>{{'A', 'B', 'C', 'D'}}));
}

}  // namespace
