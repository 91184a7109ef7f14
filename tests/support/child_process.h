// Child processes of the tests (servers, X, tools, the program itself),
// started without a shell and tied to the test process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (a full path) with this process's environment, in a process
// group of its own, with stdout and stderr appended to `logPath`. The kernel
// kills it when the calling thread ends, so that nothing outlives a test that
// crashes or is killed: start children from a thread that lives as long as
// they do. When `handedFd` >= 0, the child also gets it as descriptor
// `childFd`. -1 when it cannot be started.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& logPath,
                 int handedFd = -1, int childFd = -1);

// Waits up to `timeoutMs` for the child's end; true with *status when it ended.
bool WaitChild(pid_t pid, int timeoutMs, int* status);

// Runs argv to its end (at most `timeoutMs`); true when it exited with 0.
bool RunChild(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs);

// Stops a child's process group: SIGTERM, then SIGKILL after a bounded wait.
void StopProcessGroup(pid_t pid);
