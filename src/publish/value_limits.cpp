/*
 * Tests one key and value against the limits of reading it back and words the first rule broken.
 * The checks run in a fixed order: '#', line-ending bytes, a trailing blank, the value's room,
 * then the whole line's length. A value that breaks several rules is reported for the earliest
 * only, and an empty result means none was broken.
 */
#include "publish/value_limits.h"

#include "config/ini_reader.h"

namespace {

std::string Over(size_t length, size_t limit, const std::string& what) {
    return std::to_string(length) + " bytes, " + std::to_string(length - limit) + " over the " +
           std::to_string(limit) + " " + what;
}

}  // namespace

std::string ValueFault(const char* key, const std::string& value, size_t valueSize) {
    if (value.find('#') != std::string::npos) {
        return "'#' starts a comment in update.ini: the value would end there";
    }
    // The explicit length 4 keeps the NUL in the set; without it the string would stop before that
    // byte.
    if (value.find_first_of(std::string("\r\n\x1A\0", 4)) != std::string::npos) {
        return "a line end or the byte 0x1A would end the line";
    }
    if (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        return "ends in a blank, which the reader trims";
    }
    // One byte of `valueSize` goes to the NUL, so it must be at least 1. With 16, a value of 17
    // bytes is reported as 2 over the 15.
    if (value.size() > valueSize - 1) {
        return Over(value.size(), valueSize - 1,
                    "bytes the upgrader reads for '" + std::string(key) + "'");
    }
    // The line, its key, '=' and line end included, is read in one piece or not at all.
    const size_t line = std::string(key).size() + 1 + value.size() + 1;
    if (line > kIniLineSize - 1) {
        return Over(line, kIniLineSize - 1, "bytes of one piece of a line of update.ini");
    }
    return std::string();
}
