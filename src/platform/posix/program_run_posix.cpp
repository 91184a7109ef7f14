/*
 * Starts a program, found through PATH when its name has no slash, and blocks until it ends.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/program_run.h"

extern char** environ;

ProgramRun RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers lead into `args`, which outlives the call; posix_spawnp does not modify the
    // strings.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        run.outcome =
            error == ENOENT ? ProgramRun::Outcome::kNotFound : ProgramRun::Outcome::kNotStarted;
        run.error = std::strerror(error);
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            run.error = std::strerror(errno);
            return run;
        }
    }
    run.outcome = ProgramRun::Outcome::kExited;
    // Death by a signal is reported as shells do it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
