// PEM: DER wrapped in base64 between "-----BEGIN LABEL-----" and
// "-----END LABEL-----" lines, the form keys are kept in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The DER of every block labelled `label` in `text`, in order; text between
// the blocks is passed over. False when a block is unterminated or its base64
// is malformed. Each block's bytes are written once, never copied on growth,
// so that a caller holding a secret can wipe them.
bool DecodePemBlocks(const char* text, const char* label,
                     std::vector<std::vector<uint8_t>>* blocks);

// One block of `der`, base64 in lines of 64 characters. The text is sized
// once, so that wiping it leaves no copy behind.
std::string EncodePem(const char* label, const std::vector<uint8_t>& der);
