// GetField against a plain reference split, with the output buffer exactly as
// large as the caller's contract says, so any overrun is an ASan report.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/text.h"

namespace {

// The expected result, found by splitting the whole text.
int ReferenceField(const std::string& text, int index, char separator, int maxLen,
                   std::string& field) {
    if (index < 0 || maxLen < 0) return -1;
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t next = text.find(separator, start);
        if (next == std::string::npos) return -1;
        start = next + 1;
    }
    const size_t end = text.find(separator, start);
    field = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
    if (field.size() > size_t(maxLen)) field.resize(size_t(maxLen));
    return int(field.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int index = provider.ConsumeIntegralInRange<int>(-2, 64);
    const int maxLen = provider.ConsumeIntegralInRange<int>(-2, 300);
    const char separator = provider.ConsumeIntegral<char>();
    std::string text = provider.ConsumeRemainingBytesAsString();
    text.resize(std::strlen(text.c_str()));  // GetField sees the text up to its first NUL

    std::string expectedField;
    const int expected = ReferenceField(text, index, separator, maxLen, expectedField);
    const size_t outSize = maxLen >= 0 ? size_t(maxLen) + 1 : 1;
    std::unique_ptr<char[]> out(new char[outSize]);
    const int result = GetField(text.c_str(), index, separator, out.get(), maxLen);
    if (result != expected) std::abort();
    if (result >= 0 && expectedField != out.get()) std::abort();
    return 0;
}
