// What the program needs from the system around it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/notify.h"

// The full path of the running program's file, as code page 936 bytes.
// False when it cannot be had or does not fit `size` bytes.
bool GetModulePath(char* out, size_t size);

// The running program's file name without directory and extension.
std::string GetModuleBaseName();

// Opens `path` as the desktop's "open" action would: a program is started,
// any other file goes to its default application. Never through a shell
// command line. The system's own messages about it (a file without an
// application, say) are owned by `owner`; without one it shows none.
bool ShellOpen(NotifyTarget owner, const char* path);
