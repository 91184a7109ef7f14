/*
 * Brings the s half of a P-256 signature into its lower range. For ECDSA, s and the order minus s
 * both verify with the same r, so the smaller can stand for either.
 */
#include "publish/low_s.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kSOffset = 32;
// The order of P-256's base point, big-endian.
constexpr uint8_t kOrder[32] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
// The order halved, rounded down: an s above it is the high one.
constexpr uint8_t kHalfOrder[32] = {
    0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xde, 0x73, 0x7d, 0x56, 0xd3, 0x8b, 0xcf, 0x42, 0x79, 0xdc, 0xe5, 0x61, 0x7e, 0x31, 0x92, 0xa8};

}  // namespace

bool HasLowS(const InstructionSignature& signature) {
    const uint8_t* s = signature.data() + kSOffset;
    // Both numbers are big-endian and equally long, so byte order is numeric order. An s equal to
    // the half counts as low.
    return !std::lexicographical_compare(std::begin(kHalfOrder), std::end(kHalfOrder), s,
                                         s + sizeof kHalfOrder);
}

void FlipS(InstructionSignature* signature) {
    uint8_t* s = signature->data() + kSOffset;
    int borrow = 0;
    // Subtracts from the last byte up, carrying the borrow: 0x51 - 0x60 is -15, stored as 241 with
    // a borrow of 1. s must not exceed the order, or the final borrow is lost.
    for (size_t i = sizeof kOrder; i-- > 0;) {
        const int difference = int(kOrder[i]) - int(s[i]) - borrow;
        borrow = difference < 0 ? 1 : 0;
        s[i] = uint8_t(difference + 256 * borrow);
    }
}

void NormaliseS(InstructionSignature* signature) {
    if (!HasLowS(*signature)) FlipS(signature);
}
