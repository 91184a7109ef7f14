// The file operations of an all-or-nothing installation and of the clean-up
// at start: moves within one volume, directories, a small file written as one
// step, listings, and the hold that marks a run directory as ours and in use.
// Paths are code page 936 bytes; either '\' or the native separator separates.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

enum class PathKind { kMissing, kFile, kDirectory, kUnknown };

// What stands at `path`. A link counts as a file: it is moved, never followed.
// On Windows every reparse point (a junction, a symbolic link) is such a link.
// kUnknown when the system cannot tell (no right to look, a bad path).
PathKind KindOfPath(const char* path);

// Renames a file or directory within one volume. Fails when `to` exists.
bool MovePath(const char* from, const char* to);

// Creates one directory; fails when anything stands at `path`.
bool MakeDirectory(const char* path);
// Removes a directory that is empty.
bool RemoveEmptyDirectory(const char* path);
// Removes `path` and everything below it; links themselves, never what they
// point to. Goes on past what cannot be removed; false when anything is left.
bool RemoveTree(const char* path);

// Writes a copy of `from` at `to`, where nothing may stand yet, and makes it
// reach the disk. The copy gets the permissions of the file at
// `permissionsOf` when there is one, so that a replaced program stays runnable.
bool CopyFileDurably(const char* from, const char* to, const char* permissionsOf);

// Renames the file at `from` to `to`, within one volume, where nothing may
// stand yet, with what CopyFileDurably gives a copy: the permissions of the
// file at `permissionsOf` when there is one, and its bytes on the disk. Only
// a regular file with no other name is taken: another name may lie outside.
bool MoveFileDurably(const char* from, const char* to, const char* permissionsOf);

// Replaces `path` with `content` as one step that survives a power loss: the
// file then holds the old content or the new, whole.
bool WriteFileAtomically(const char* path, const std::string& content);
// The whole of a small regular file of at most `maxBytes`. Anything else
// (a directory, a link, a pipe or device that would block or never end, a
// larger file) is refused without waiting and without reading it whole.
bool ReadSmallFile(const char* path, size_t maxBytes, std::string* content);

// Makes the entries of `dir` (moves, creations, removals) survive a power loss.
bool FlushDirectory(const char* dir);

// The names in `dir`, without "." and "..".
bool ListDirectory(const char* dir, std::vector<std::string>* names);

// A run directory marked as this program's and held while the run uses it.
// A run directory left by a run that ended without clearing it keeps its
// mark, so the next start knows it as ours, and nobody holds it any more.
class RunDirectoryHold {
  public:
    virtual ~RunDirectoryHold() = default;
    // Removes the mark once the directory itself is gone.
    virtual bool RemoveMark() = 0;
};

// Marks and holds `runDir` (ending in a separator), made by CreateRunDirectory.
// Null on failure; LastSystemError() tells why.
std::unique_ptr<RunDirectoryHold> HoldRunDirectory(const char* runDir);

// Removes the run directories in the system's temporary directory that carry
// our mark and that no live process holds, with their marks. Nothing else.
void RemoveAbandonedRunDirectories();
