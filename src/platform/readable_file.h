// A file opened only for reading, read by offsets: the installed copy of an
// item, which a patch is applied to and whose digest decides whether the
// item must be fetched at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ReadableFile {
  public:
    virtual ~ReadableFile() = default;
    virtual uint64_t Size() const = 0;
    // Exactly `length` bytes from `offset`; false when they cannot all be read.
    virtual bool ReadAt(uint64_t offset, unsigned char* into, size_t length) = 0;
};

// Opens the regular file at `path` for reading. Null when nothing readable
// stands there, or a link, a FIFO, a device or a directory does: those are
// never an installed copy. Never waits. On Windows others may read the file
// while it is open, but not write it.
std::unique_ptr<ReadableFile> OpenReadableFile(const char* path);
