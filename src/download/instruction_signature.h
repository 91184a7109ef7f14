// The publisher's signature over update.ini's instructions: the bytes that
// are signed, the text form of `sign`, and the public keys' PEM form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// r then s, 32 bytes each, big-endian.
using InstructionSignature = std::array<uint8_t, 64>;

// 128 lowercase hexadecimal digits, and room for its NUL.
constexpr size_t kSignTextLength = 2 * sizeof(InstructionSignature);
constexpr size_t kSignValueSize = kSignTextLength + 1;

// What the publisher signs: a fixed prefix, then the code page 936 bytes of
// "list" and "load" exactly as update.ini holds them.
std::string SignedMessage(const char* list, const char* load);

// Takes exactly 128 lowercase hexadecimal digits; anything else is refused,
// so that one (r, s) has one text. ECDSA verifies (r, n - s) as well, so a
// signature has a second spelling, which the upgrader takes too; the
// publisher's tool always writes the one with the lower s.
bool ParseSignText(const char* text, InstructionSignature* signature);
std::string SignText(const InstructionSignature& signature);

// The DER of every "PUBLIC KEY" block in `pem`, in order; text between the
// blocks is passed over. False when a block is unterminated or its base64 is
// malformed.
bool DecodePublicKeys(const char* pem, std::vector<std::vector<uint8_t>>* keys);
