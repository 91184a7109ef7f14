#include "config/text_mode_line.h"

namespace {

constexpr int kEndOfFileMark = 0x1A;

// The next byte as text mode delivers it, or EOF.
int ReadTextByte(FILE* file) {
    const int c = std::getc(file);
    if (c == kEndOfFileMark) {
        // Nothing after the mark exists for a reader: any further read, also after
        // ftell/fseek to the current position, must find the end.
        std::fseek(file, 0, SEEK_END);
        std::getc(file);
        return EOF;
    }
    if (c != '\r') return c;
    const int next = std::getc(file);
    if (next == '\n') return '\n';
    if (next != EOF) {
        std::ungetc(next, file);
    } else if (!std::ferror(file)) {
        // A CR at the end stays a CR; end of file is reported by the next read,
        // not by this look-ahead.
        std::fseek(file, 0, SEEK_CUR);
    }
    return '\r';
}

}  // namespace

bool ReadTextLine(FILE* file, char* line, size_t size) {
    size_t length = 0;
    while (length + 1 < size) {
        const int c = ReadTextByte(file);
        if (c == EOF) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}
