/*
 * Starts test programs with fork and exec and reports a failed start to the caller at once,
 * through a pipe that a successful exec closes. SpawnChild returns only after that pipe has
 * spoken, so the child's process group already exists when StopProcessGroup signals it. Each pid
 * it returns must still be reaped by WaitChild, directly or through RunChild or StopProcessGroup.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr int kStopTimeoutMs = 5000;

// The child's side of SpawnChild: only async-signal-safe calls. On failure it
// writes errno to `errorFd` (closed by a successful exec) and exits.
[[noreturn]] void BecomeChild(char* const* args, const char* logPath, pid_t parent, int handedFd,
                              int childFd, int errorFd) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above took effect.
    if (getppid() == parent) {
        const int log = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            if (handedFd >= 0) {
                // dup2 onto the same number does nothing and would leave a close-on-exec flag set,
                // so the flag is cleared by hand.
                if (handedFd == childFd) {
                    fcntl(childFd, F_SETFD, 0);
                } else {
                    dup2(handedFd, childFd);
                }
            }
            execv(args[0], args);
        }
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(errorFd, &error, sizeof error);
    _exit(127);
}

// True when the child reported a failure before its exec; false once the exec
// has closed the pipe.
bool ChildFailed(int errorFd) {
    int error = 0;
    ssize_t n;
    do {
        n = read(errorFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    // End of file (0) means the exec succeeded; an errno from the child or a read error counts as
    // failure.
    return n != 0;
}

}  // namespace

pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& logPath, int handedFd,
                 int childFd) {
    // Built before the fork, because allocating memory is not async-signal-safe in the child.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        BecomeChild(args.data(), logPath.c_str(), parent, handedFd, childFd, errorPipe[1]);
    }
    // Without this close the parent would hold a write end itself and ChildFailed would never see
    // end of file.
    close(errorPipe[1]);
    const bool failed = pid < 0 || ChildFailed(errorPipe[0]);
    close(errorPipe[0]);
    int status = 0;
    // Reaps the child that exited with 127, so no zombie stays behind.
    if (failed && pid > 0) WaitChild(pid, kStopTimeoutMs, &status);
    return failed ? -1 : pid;
}

bool WaitChild(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Polled before the deadline check, so a time-out of 0 still notices a child that has
        // already ended.
        pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool RunChild(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs) {
    pid_t pid = SpawnChild(argv, logPath);
    if (pid < 0) return false;
    int status = 0;
    if (!WaitChild(pid, timeoutMs, &status)) {
        StopProcessGroup(pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StopProcessGroup(pid_t pid) {
    // kill(-0) would signal the caller's own group, and the -1 of a failed start would turn into
    // process 1.
    if (pid <= 0) return;
    int status = 0;
    kill(-pid, SIGTERM);
    if (WaitChild(pid, kStopTimeoutMs, &status)) return;
    kill(-pid, SIGKILL);
    WaitChild(pid, kStopTimeoutMs, &status);
}
