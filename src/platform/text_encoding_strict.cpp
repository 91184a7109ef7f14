#include "platform/text_encoding.h"

namespace {

// The converters stop at, or stand in for, what they cannot convert;
// converting back tells a whole conversion from a cut one.
bool ConvertsWhole(const std::string& utf8, std::string* cp936) {
    *cp936 = Utf8ToCp936(utf8.c_str());
    return Cp936ToUtf8(cp936->c_str()) == utf8;
}

// The character at `at`; a byte that starts no whole UTF-8 sequence stands alone.
std::string CharacterAt(const std::string& utf8, size_t at) {
    const size_t length = Utf8SequenceLength(static_cast<unsigned char>(utf8[at]));
    bool whole = length == 1 || at + length <= utf8.size();
    for (size_t i = 1; whole && i < length; ++i) {
        whole = (static_cast<unsigned char>(utf8[at + i]) & 0xC0) == 0x80;
    }
    return utf8.substr(at, whole ? length : 1);
}

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool Utf8ToCp936Strict(const std::string& utf8, std::string* cp936, std::string* missing) {
    std::string converted;
    if (ConvertsWhole(utf8, &converted)) {
        *cp936 = std::move(converted);
        return true;
    }
    if (missing != nullptr) {
        for (size_t i = 0; i < utf8.size();) {
            *missing = CharacterAt(utf8, i);
            if (!ConvertsWhole(*missing, &converted)) break;
            i += missing->size();
        }
    }
    return false;
}
