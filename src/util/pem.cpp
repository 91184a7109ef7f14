/*
 * Converts between PEM text and the bytes inside it. DecodePemBlocks finds each pair of boundary
 * lines and hands the text between them to DecodeBase64, while EncodePem builds the same
 * boundaries around freshly encoded lines. Both directions reserve their output before filling it,
 * so the buffers need not move while bytes are added.
 */
#include "util/pem.h"

#include <cstring>

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 64;

int Base64Value(char c) {
    // strchr also matches the terminating NUL, which would otherwise count as digit 64.
    const char* digit = c == '\0' ? nullptr : std::strchr(kBase64Digits, c);
    return digit == nullptr ? -1 : int(digit - kBase64Digits);
}

// Strict base64 over [begin, end): line ends may separate groups, '=' pads
// only the last group, and no bits are left over.
bool DecodeBase64(const char* begin, const char* end, std::vector<uint8_t>* out) {
    // Line ends are counted too, so for well-formed text this is enough or slightly more.
    out->reserve(size_t(end - begin) / 4 * 3);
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
            // Keeps only the bits not yet written. "QQ==" gives 12 bits, 1040: the byte 0x41 goes
            // out and the 4 bits left are 0. "QR==" leaves 1 there and is refused at the end.
            bits &= (1u << bitCount) - 1;
        }
    }
    return symbols % 4 == 0 && padding <= 2 && bits == 0 && !out->empty();
}

std::string Boundary(const char* word, const char* label) {
    return std::string("-----") + word + " " + label + "-----";
}

}  // namespace

bool DecodePemBlocks(const char* text, const char* label,
                     std::vector<std::vector<uint8_t>>* blocks) {
    const std::string begin = Boundary("BEGIN", label);
    const std::string end = Boundary("END", label);
    blocks->clear();
    for (const char* p = std::strstr(text, begin.c_str()); p != nullptr;
         p = std::strstr(p, begin.c_str())) {
        const char* body = p + begin.size();
        const char* bodyEnd = std::strstr(body, end.c_str());
        if (bodyEnd == nullptr) return false;
        blocks->emplace_back();
        // On failure `blocks` keeps the earlier blocks and whatever this one had decoded, so a
        // caller with secrets must wipe it then too.
        if (!DecodeBase64(body, bodyEnd, &blocks->back())) return false;
        p = bodyEnd + end.size();
    }
    return true;
}

std::string EncodePem(const char* label, const std::vector<uint8_t>& der) {
    const std::string begin = Boundary("BEGIN", label) + "\n";
    const std::string end = Boundary("END", label) + "\n";
    // Every started group of 3 bytes takes 4 characters: 4 bytes give 8.
    const size_t digits = (der.size() + 2) / 3 * 4;
    std::string text;
    text.reserve(begin.size() + digits + digits / kLineLength + 1 + end.size());
    text += begin;
    for (size_t i = 0; i < der.size(); i += 3) {
        const size_t left = der.size() - i;
        const uint32_t group = uint32_t(der[i]) << 16 | (left > 1 ? uint32_t(der[i + 1]) << 8 : 0) |
                               (left > 2 ? der[i + 2] : 0);
        for (size_t k = 0; k < 4; ++k) {
            // A group of `left` bytes has left + 1 digits: one byte gives two digits and "==", two
            // give three and "=".
            text += k <= left ? kBase64Digits[(group >> (18 - 6 * k)) & 63] : '=';
        }
        // 16 groups fill a line. The single condition keeps a last group that also fills its line,
        // as with 48 bytes, from adding an empty one.
        if ((i / 3 + 1) % (kLineLength / 4) == 0 || left <= 3) text += '\n';
    }
    text += end;
    return text;
}
