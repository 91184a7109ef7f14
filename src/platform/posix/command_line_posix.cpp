#include <cstdio>

#include "platform/command_line.h"
#include "platform/text_encoding.h"

namespace {

const char* const kPrefixes[] = {"--"};

}  // namespace

const SwitchSyntax kSwitchSyntax{kPrefixes, 1, false};

void ReportUsage(const char* text, const char*, bool isError, bool) {
    std::FILE* stream = isError ? stderr : stdout;
    std::fprintf(stream, "%s\n", Cp936ToUtf8(text).c_str());
    std::fflush(stream);
}

// The log is no descriptor for the programs the upgrader starts.
std::FILE* OpenFileForAppending(const std::string& path) { return std::fopen(path.c_str(), "ae"); }
