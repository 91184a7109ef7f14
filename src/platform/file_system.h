// The file operations of a run: its private directory, the items' temporary
// files, a read-only view for the digest, installation copies and deletes.
// Paths are code page 936 bytes; either '\' or the native separator separates.
#pragma once

#include <cstdint>
#include <memory>

constexpr int kMaxPathBytes = 260;

// The separator that ends the directories this platform hands out.
extern const char kNativeDirSeparator;
// The system error code of a path that does not fit kMaxPathBytes.
extern const int kPathTooLongError;

// The system error code of the last failed operation on this thread.
int LastSystemError();

// Creates a directory for one run inside the system's temporary directory that
// only this user can enter; `out` receives its path, ending in a separator.
bool CreateRunDirectory(char (&out)[kMaxPathBytes]);

class FileView {
  public:
    virtual ~FileView() = default;
    virtual const unsigned char* Data() const = 0;
    virtual uint32_t Size() const = 0;
};

// A read-only mapping of a whole file, from which views of parts are taken:
// a large file never needs its whole size in address space at once. Valid
// while the file it was made from is open.
class FileMapping {
  public:
    virtual ~FileMapping() = default;
    virtual uint32_t Size() const = 0;
    // A view of `size` bytes from `offset`, neither of them aligned in any
    // way. Null on failure; LastSystemError() tells why.
    virtual std::unique_ptr<FileView> MapView(uint32_t offset, uint32_t size) = 0;
};

// A file opened for reading and writing, created or truncated.
class WritableFile {
  public:
    virtual ~WritableFile() = default;
    virtual bool Write(const void* data, uint32_t size) = 0;
    virtual bool Flush() = 0;
    virtual bool Rewind() = 0;
    // Empties the file; the next write goes to its start.
    virtual bool Truncate() = 0;
    // Null on failure; LastSystemError() tells why. An empty file cannot be mapped.
    virtual std::unique_ptr<FileMapping> MapReadOnly() = 0;
};

// Null on failure; LastSystemError() tells why.
std::unique_ptr<WritableFile> CreateWritableFile(const char* path);

// Opens the regular file at `path` for reading and writing, or creates it
// when nothing stands there, keeping what it holds: the next write goes on at
// its end, whose offset goes to *size. Never follows a link and never waits:
// a link, a FIFO, a device or a directory there gives null, as do a file with
// more than one name (a hard link, whose other name may lie anywhere) and a
// file larger than 32 bits can count. LastSystemError() tells why.
std::unique_ptr<WritableFile> OpenFileToContinue(const char* path, uint32_t* size);

bool DeleteFileAt(const char* path);

// Whether the file systems of this platform take two names, relative to one
// directory, for one file: '/' and '\' separate alike, and on Windows letters
// match in either case, as NTFS compares names.
bool NamesOneFile(const char* a, const char* b);
