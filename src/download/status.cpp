#include "download/status.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "util/text.h"

char g_szStatus[kStatusBytes];
char g_szShownText[kStatusBytes];

namespace {

std::mutex g_shownTextLock;

// The longest prefix of `text` that fits `limit` bytes without splitting a
// double-byte character.
size_t CharacterBoundary(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t end = 0;
    while (end < length) {
        const size_t width = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return end;
}

}  // namespace

void SetStatus(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VSetStatus(format, arguments);
    va_end(arguments);
}

void VSetStatus(const char* format, va_list arguments) {
    // Room for the longest texts the worker formats (a path or an error message
    // inside a catalogue text), so that the cut below is the only one.
    char scratch[1024];
    const int formatted = std::vsnprintf(scratch, sizeof scratch, format, arguments);
    const size_t length = formatted < 0 ? 0 : std::strlen(scratch);
    const size_t kept = CharacterBoundary(scratch, length, kStatusBytes - 1);
    std::memcpy(g_szStatus, scratch, kept);
    g_szStatus[kept] = '\0';
}

void PublishShownText() {
    std::lock_guard<std::mutex> lock(g_shownTextLock);
    std::memcpy(g_szShownText, g_szStatus, kStatusBytes);
}

void CopyShownText(char (&out)[kStatusBytes]) {
    std::lock_guard<std::mutex> lock(g_shownTextLock);
    std::memcpy(out, g_szShownText, kStatusBytes);
}
