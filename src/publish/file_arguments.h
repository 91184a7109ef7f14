// The files named on the command line. Each must be a regular file: a folder
// or a FIFO in its place is a usage error that names it, and nothing waits for
// a FIFO's other end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "publish/publish_io.h"

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opened for reading in binary mode; null when it cannot be, with the reason
// on standard error.
UniqueFile OpenFileArgument(const std::string& path, PublishIo& io);

// The whole file, as bytes; false when it cannot be read, with the reason on
// standard error.
bool ReadFileArgument(const std::string& path, PublishIo& io, std::string* text);
// The same from an open file, read from its start.
bool ReadOpenFile(std::FILE* file, const std::string& path, PublishIo& io, std::string* text);

// True when `path` may be written: nothing is there yet, or a regular file;
// otherwise the reason went to standard error.
bool MayWriteFileArgument(const std::string& path, PublishIo& io);

// Why `path` is no regular file the tool can open: "does not exist", "is a
// folder, not a file", ...
std::string NotAFileReason(const std::string& path);
