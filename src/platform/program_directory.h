// What the program needs of its own directory before a run: one upgrader at a
// time, room for new files, and update.ini opened only when it is a plain file.
// Paths are code page 936 bytes, as in file_system.h.
#pragma once

#include <cstdio>
#include <memory>

// Held while this process works in a directory. The system drops it when the
// process ends, however it ends, so a crash never leaves it behind.
class DirectoryLock {
  public:
    virtual ~DirectoryLock() = default;
};

enum class LockResult {
    kLocked,
    // Another process holds the directory's lock.
    kHeldElsewhere,
    // The system offers no lock there (no right to create one, a file system
    // without locks); nobody else can be told apart from this process either.
    kUnavailable,
};

// Takes the exclusive lock of `dir` without waiting; *lock holds it on kLocked.
LockResult LockDirectory(const char* dir, std::unique_ptr<DirectoryLock>* lock);

// True when `dir` can take a new file: a probe is created there and removed.
// False with LastSystemError() telling why.
bool CanCreateFileIn(const char* dir);

// Opens `path` for reading in binary mode when it is a regular file; null for
// anything else. Never waits: a FIFO in its place cannot hold the program up.
std::FILE* OpenRegularFileForReading(const char* path);
