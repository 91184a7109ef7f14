/*
 * Converts an instruction signature to text and back, and builds the bytes it covers. SignText and
 * ParseSignText mirror each other, high half of each byte first, so what one writes the other
 * takes.
 */
#include "download/instruction_signature.h"

#include <cstring>

#include "util/pem.h"

namespace {

constexpr char kMessagePrefix[] = "upgrade-instructions-v1\n";
constexpr char kHexDigits[] = "0123456789abcdef";

int LowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Upper-case digits end here too, which makes ParseSignText refuse them.
    return -1;
}

}  // namespace

std::string SignedMessage(const char* list, const char* load) {
    return std::string(kMessagePrefix) + list + '\n' + load;
}

bool ParseSignText(const char* text, InstructionSignature* signature) {
    // Checked first, as the loop reads 128 characters without looking for the NUL.
    if (std::strlen(text) != kSignTextLength) return false;
    for (size_t i = 0; i < signature->size(); ++i) {
        // "1f" gives 1 and 15, hence the byte 31.
        const int high = LowerHexValue(text[2 * i]);
        const int low = LowerHexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        (*signature)[i] = uint8_t(high * 16 + low);
    }
    return true;
}

std::string SignText(const InstructionSignature& signature) {
    std::string text;
    for (uint8_t byte : signature) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

bool DecodePublicKeys(const char* pem, std::vector<std::vector<uint8_t>>* keys) {
    return DecodePemBlocks(pem, "PUBLIC KEY", keys);
}
