#include "download/instruction_signature.h"

#include <cstring>

namespace {

constexpr char kMessagePrefix[] = "upgrade-instructions-v1\n";
constexpr char kPemBegin[] = "-----BEGIN PUBLIC KEY-----";
constexpr char kPemEnd[] = "-----END PUBLIC KEY-----";
constexpr char kHexDigits[] = "0123456789abcdef";

int LowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64 over [begin, end): line ends may separate groups, '=' pads
// only the last group, and no bits are left over.
bool DecodeBase64(const char* begin, const char* end, std::vector<uint8_t>* out) {
    uint32_t bits = 0;
    int bitCount = 0;
    int symbols = 0;
    int padding = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '\r' || *p == '\n') continue;
        ++symbols;
        if (*p == '=') {
            ++padding;
            continue;
        }
        const int value = Base64Value(*p);
        if (value < 0 || padding > 0) return false;
        bits = (bits << 6) | uint32_t(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out->push_back(uint8_t(bits >> bitCount));
            bits &= (1u << bitCount) - 1;
        }
    }
    return symbols % 4 == 0 && padding <= 2 && bits == 0 && !out->empty();
}

}  // namespace

std::string SignedMessage(const char* list, const char* load) {
    return std::string(kMessagePrefix) + list + '\n' + load;
}

bool ParseSignText(const char* text, InstructionSignature* signature) {
    if (std::strlen(text) != kSignTextLength) return false;
    for (size_t i = 0; i < signature->size(); ++i) {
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
    keys->clear();
    for (const char* p = std::strstr(pem, kPemBegin); p != nullptr; p = std::strstr(p, kPemBegin)) {
        const char* body = p + sizeof kPemBegin - 1;
        const char* end = std::strstr(body, kPemEnd);
        if (end == nullptr) return false;
        std::vector<uint8_t> der;
        if (!DecodeBase64(body, end, &der)) return false;
        keys->push_back(std::move(der));
        p = end + sizeof kPemEnd - 1;
    }
    return true;
}
