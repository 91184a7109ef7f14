// What the upgrader's command line needs from the system: how switches are
// spelt here, where the usage goes, and the file a log is appended to.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// How this platform spells a switch: one of the prefixes, then its name.
struct SwitchSyntax {
    const char* const* prefixes;  // the first is the one the usage shows
    size_t prefixCount;
    bool ignoreCase;
};

// "--silent" on POSIX; "/silent", "-silent" and "--silent", in any case, on Windows.
extern const SwitchSyntax kSwitchSyntax;

// Tells whoever started the program how to start it (`text`, code page 936):
// on standard output (help) or standard error (a usage error) on POSIX, in a
// message box with `caption` on Windows, where `quiet` shows nothing.
void ReportUsage(const char* text, const char* caption, bool isError, bool quiet);

// Opens `path` (UTF-8, as the command line gave it) for appending, creating
// it when missing; null when it cannot be.
std::FILE* OpenFileForAppending(const std::string& path);
