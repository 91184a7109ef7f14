#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/posix/fd.h"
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

// Never waits: a FIFO without a reader would hold the run up in open, and
// one with a reader, like a socket, is no place a log is kept. The log is no
// descriptor for the programs the upgrader starts.
std::FILE* OpenFileForAppending(const std::string& path) {
    Fd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0666));
    if (fd.Get() < 0) return nullptr;
    struct stat info;
    // A terminal is written as it always was, blocking.
    if (fstat(fd.Get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) ||
        fcntl(fd.Get(), F_SETFL, O_APPEND) != 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd.Get(), "a");
    if (file) fd.Release();
    return file;
}
