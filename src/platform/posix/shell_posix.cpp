#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/posix/native_path.h"
#include "platform/shell.h"

namespace {

// How long ShellOpen waits to learn whether a started program could be executed.
constexpr int kExecReportTimeoutMs = 10000;

// Runs in the grandchild, after fork: only async-signal-safe calls. An exec
// failure's errno goes back through `report`, which closes on a successful exec.
[[noreturn]] void ExecDetached(const char* path, const char* dir, int report) {
    setsid();
    // The started program gets none of this process's descriptors.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    int error = 0;
    if (chdir(dir) != 0) {
        error = errno;
    } else {
        char* const argv[] = {const_cast<char*>(path), nullptr};
        execv(path, argv);
        error = errno;
    }
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Reads the grandchild's exec report: nothing before the pipe closes means it runs.
bool ExecSucceeded(int report) {
    pollfd entry{report, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, kExecReportTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return true;
    int error = 0;
    ssize_t n;
    do {
        n = read(report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof error)) return true;
    errno = error;
    return false;
}

// Starts the program in its own directory, in a grandchild that init adopts,
// so that no zombie is left and the program outlives this process.
bool StartProgram(const std::string& path) {
    std::string dir = DirectoryOf(path);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (fork() == 0) ExecDetached(path.c_str(), dir.c_str(), report[1]);
        _exit(0);
    }
    close(report[1]);
    bool started = child > 0;
    if (started) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        started = ExecSucceeded(report[0]);
    }
    close(report[0]);
    return started;
}

bool OpenWithDefaultApplication(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    bool opened = uri && g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (error) g_error_free(error);
    return opened;
}

}  // namespace

bool GetModulePath(char* out, size_t size) {
    char target[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    std::string path;
    if (!FromNativePath(target, &path) || path.size() >= size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::string GetModuleBaseName() {
    char path[PATH_MAX];
    if (!GetModulePath(path, sizeof path)) return std::string();
    std::string name = path;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

bool ShellOpen(NotifyTarget, const char* path) {
    std::string native;
    struct stat info;
    if (!ToNativePath(path, &native) || stat(native.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode) && access(native.c_str(), X_OK) == 0) return StartProgram(native);
    return OpenWithDefaultApplication(native);
}
