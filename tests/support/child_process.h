// Child processes of the test servers, started without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a full path) with stdout and stderr appended to `logPath`,
// in a process group of its own. -1 on failure.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& logPath);

// Waits up to `timeoutMs` for the child's end; true with *status when it ended.
bool WaitChild(pid_t pid, int timeoutMs, int* status);

// Runs argv to its end (at most `timeoutMs`); true when it exited with 0.
bool RunChild(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs);
