// Running another program to its end, as the publisher's tool runs xdelta3:
// never through a shell, its standard streams those of the caller.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    enum class Outcome { kExited, kNotFound, kNotStarted };
    Outcome outcome = Outcome::kNotStarted;
    int exitCode = -1;  // with kExited
    std::string error;  // the system's reason, with kNotStarted
};

// Runs args[0], looked up on PATH, with the other arguments (UTF-8), and waits.
ProgramRun RunProgram(const std::vector<std::string>& args);
