// The update.ini reader on arbitrary file bytes, looking values up into small
// heap buffers, so a value written past its buffer is an ASan report.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/ini_reader.h"

namespace {

const char* const kSections[] = {"UPDATE", "A", "[", "x y"};
const char* const kKeys[] = {"root", "list", "load", "title", "", "root "};

bool IsKnownResult(int result) {
    switch (result) {
        case INI_FOUND:
        case INI_END:
        case INI_NOT_IN_SECTION:
        case INI_NO_EQUALS:
        case INI_VALUE_TOO_LONG:
            return true;
        default:
            return false;
    }
}

void CheckLookup(FILE* file, const char* section, const char* wantedKey, size_t valueSize) {
    std::unique_ptr<char[]> key(new char[kIniLineSize]);
    std::strcpy(key.get(), wantedKey);
    // At least one byte, so that new[] gives a buffer ASan can guard; the reader is told the real
    // size.
    std::unique_ptr<char[]> value(new char[valueSize > 0 ? valueSize : 1]);
    const int result = IniGetValue(file, section, key.get(), value.get(), valueSize);
    if (!IsKnownResult(result)) std::abort();
    if (result != INI_FOUND) return;
    const size_t length = std::strlen(value.get());
    // A found value is whole, one line's text and free of its comment.
    if (length >= valueSize || std::strchr(value.get(), '#') != nullptr ||
        std::strchr(value.get(), '\n') != nullptr || std::strchr(value.get(), 0x1A) != nullptr) {
        std::abort();
    }
    if (wantedKey[0] != '\0' && std::strcmp(key.get(), wantedKey) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const size_t valueSize = provider.ConsumeIntegralInRange<size_t>(0, 40);
    const char* section = provider.PickValueInArray(kSections);
    const std::string content = provider.ConsumeRemainingBytesAsString();

    FILE* file = std::tmpfile();
    if (file == nullptr) return 0;
    std::fwrite(content.data(), 1, content.size(), file);
    for (const char* key : kKeys) CheckLookup(file, section, key, valueSize);
    CheckLookup(file, section, "root", 600);
    std::fclose(file);
    return 0;
}
