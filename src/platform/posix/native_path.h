// Paths and URLs arrive as code page 936 bytes in which '\' separates like
// '/'; the system below takes UTF-8 with '/'.
#pragma once

#include <string>

// Text as UTF-8; false (errno EILSEQ) when `cp936` holds bytes that are not
// code page 936, so that a cut conversion can never name something else.
bool ToUtf8Text(const std::string& cp936, std::string* utf8);

// False (errno EILSEQ) when `cp936` holds bytes that are not code page 936,
// so that a cut conversion can never name a different file. A path that
// starts with a directory's stand-in (see FromNativePath) leads into it.
bool ToNativePath(const char* cp936, std::string* native);

// The reverse for paths the system hands out. A directory part that code page
// 936 cannot hold gets a stand-in: the same path with '?' for each character
// it lacks, remembered for the process's life, so that the program can still
// work in it and name it to the user. False (errno EILSEQ) when the file name
// itself has such characters, or when two directories would share a stand-in.
bool FromNativePath(const char* native, std::string* cp936);

// The directory part of a native path: "." when it has none, "/" for the root.
std::string DirectoryOf(const std::string& path);

// The system's temporary directory: TMPDIR when it is absolute, else /tmp.
std::string TempDirectoryRoot();

// How the names of run directories in TempDirectoryRoot() begin.
constexpr char kRunDirectoryPrefix[] = "upgrade-";
