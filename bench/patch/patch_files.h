// What the patch benchmarks share, on Linux and under Wine: a 512 MiB file
// and its edit, the patch a publisher makes of them and where a mirror serves
// it, xdelta3's own decoding of it (always a Linux command: under Wine it runs
// natively beside the program), and the MD5s the upgrader takes.
#pragma once

#include <cstdint>
#include <string>

class NginxServer;

// The old file, pseudo-random, and the new: 16 bytes changed every 4 MiB,
// and 1000 bytes inserted at 100 MiB. Returns the new file's size.
uint64_t MakeEditedPair(const std::string& old, const std::string& fresh);

// Shell commands on Linux paths: the patch as `upgrade-publish patch` makes
// it, and xdelta3 applying it to the old file.
std::string MakePatchCommand(const std::string& old, const std::string& fresh,
                             const std::string& patch);
std::string ApplyPatchCommand(const std::string& patch, const std::string& old,
                              const std::string& out);
// The two MD5s the upgrader takes beside the decoding (the installed copy's,
// to ask for its patch, and the output's, to check it), taken by md5sum.
std::string DigestsCommand(const std::string& old, const std::string& out);

// The MD5 of a file in lower-case hex, read as the upgrader reads an installed
// copy; empty when it cannot be read. *seconds is how long that took.
std::string FileMd5(const std::string& path, double* seconds = nullptr);

// Puts `patch` where the upgrader asks the mirror for it. The new file itself
// is not served: a run that does not patch fails instead of timing a download.
bool ServePatch(const NginxServer& nginx, const std::string& patch, const std::string& listedMd5,
                const std::string& installedMd5);

// The upgrader's list of the new file, named data.bin.
std::string PatchedList(uint64_t size, const std::string& listedMd5);

// A fresh installation directory `appDir` holding the old file as the
// installed data.bin: a hard link where the file system has them, since the
// installation only renames and removes it, else a copy.
bool InstallOldCopy(const std::string& old, const std::string& appDir);
