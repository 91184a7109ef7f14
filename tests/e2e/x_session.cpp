/*
 * Runs an X server, a window manager and command-line X tools as child processes, and turns what
 * the tools print into window ids, geometry and properties. The window helpers go through RunTool,
 * which puts a tool's stdout on a pipe, drains it, then collects the exit status. They share this
 * process's DISPLAY variable: XvfbServer::Start sets it, so it has to succeed before openbox or a
 * tool is started, and the server object has to outlive their use.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include "support/child_process.h"
#include "support/event_limit.h"
#include "support/test_files.h"

namespace {

// Reads what `fd` delivers until it closes or `timeoutMs` has passed.
bool ReadUntilClosed(int fd, int timeoutMs, std::string* out) {
    // Fixed once, so a child that keeps trickling output cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Checked before poll, for which a negative timeout means no limit; a remainder below one
        // millisecond is cut to 0 and counts as passed.
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file is the one success; after an error or a timeout *out keeps what had arrived.
        if (n <= 0) return n == 0;
        out->append(buffer, static_cast<size_t>(n));
    }
}

// Starts argv in a process group of its own with its stdout on a pipe whose
// read end goes to *readEnd (as descriptor `childFd` in the child), and its
// other output to /dev/null.
pid_t SpawnWithPipe(const std::vector<std::string>& argv, int* readEnd, int childFd) {
    int fds[2];
    // Close-on-exec keeps both ends out of other children, where a stray write end would hold back
    // the end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = SpawnChild(argv, "/dev/null", fds[1], childFd);
    // The parent's copy has to go, or the reader would see no end of file after the child exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *readEnd = fds[0];
    return pid;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* error) {
    // Xvfb picks a free display number itself and writes it to this descriptor once it is ready.
    constexpr int kDisplayFd = 3;
    int readEnd = -1;
    // -noreset: by default the server resets whenever its last client leaves,
    // and a client that connects meanwhile is refused. Started like this, one
    // openbox in about twenty could not open the display without it.
    const pid_t pid = SpawnWithPipe({"/usr/bin/Xvfb", "-displayfd", std::to_string(kDisplayFd),
                                     "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                    &readEnd, kDisplayFd);
    if (pid < 0) {
        *error = "cannot start /usr/bin/Xvfb";
        return nullptr;
    }
    // Owned from here on, so a null return further down destroys the object and thereby stops
    // Xvfb.
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    server->m_pid = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    // The newline marks the number as complete, since it may arrive in pieces: "9" and then "9\n"
    // give the display ":99".
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{readEnd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(readEnd);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not report its display";
        return nullptr;
    }
    server->m_display = ":" + number.substr(0, number.find('\n'));
    // Replaces an inherited DISPLAY, so the tools act on this server and not on the user's
    // desktop.
    setenv("DISPLAY", server->m_display.c_str(), 1);
    return server;
}

XvfbServer::~XvfbServer() { StopProcessGroup(m_pid); }

std::unique_ptr<WindowManager> WindowManager::Start(std::string* error) {
    const std::string log = std::string(UPGRADE_E2E_ARTIFACTS) + "/openbox.log";
    const pid_t pid = SpawnChild({"/usr/bin/openbox"}, log);
    if (pid < 0) {
        *error = "cannot start /usr/bin/openbox";
        return nullptr;
    }
    std::unique_ptr<WindowManager> manager(new WindowManager);
    manager->m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (WaitChild(pid, 0, &status)) {
            // Cleared so that the destructor does not use the number of an ended process, which
            // may be given out again.
            manager->m_pid = -1;  // it gave up, and its log says why
            break;
        }
        std::string out;
        // xprop exits with 0 for an absent property too, so the printed "window id" is what shows
        // that a window manager has announced itself.
        if (RunTool({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5000, &out) &&
            out.find("window id") != std::string::npos) {
            return manager;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "openbox did not take the screen: " + ReadFile(log);
    return nullptr;
}

WindowManager::~WindowManager() { StopProcessGroup(m_pid); }

bool RunTool(const std::vector<std::string>& argv, int timeoutMs, std::string* out) {
    int readEnd = -1;
    const pid_t pid = SpawnWithPipe(argv, &readEnd, STDOUT_FILENO);
    if (pid < 0) return false;
    std::string captured;
    // Drained before the wait: a child that prints more than the pipe holds would block in its
    // write and not exit.
    const bool closed = ReadUntilClosed(readEnd, timeoutMs, &captured);
    close(readEnd);
    int status = 0;
    if (!closed || !WaitChild(pid, timeoutMs, &status)) {
        StopProcessGroup(pid);
        return false;
    }
    // Handed over before the exit code is judged, so a tool that failed still delivers its output;
    // after a timeout *out is left as it was.
    if (out) *out = captured;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Drops empty lines and keeps a last line without a newline: "12\n\n34" gives "12" and "34".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SearchWindows(const std::vector<std::string>& criteria) {
    std::vector<std::string> argv = {"/usr/bin/xdotool", "search", "--onlyvisible"};
    argv.insert(argv.end(), criteria.begin(), criteria.end());
    std::string out;
    RunTool(argv, 5000, &out);  // exits with 1 when nothing matches
    return Lines(out);
}

}  // namespace

std::vector<std::string> FindWindows(const std::string& name, int timeoutMs, pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> criteria = {"--name", "^" + name + "$"};
    // xdotool accepts a window that meets any one criterion unless --all is given, which would let
    // in the process's other windows.
    if (pid > 0) criteria = {"--all", "--pid", std::to_string(pid), "--name", "^" + name + "$"};
    for (;;) {
        std::vector<std::string> found = SearchWindows(criteria);
        // Tested after a search, so a timeoutMs of 0 still looks once.
        if (!found.empty() || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> WindowsOf(pid_t pid) {
    return SearchWindows({"--pid", std::to_string(pid)});
}

bool GetWindowGeometry(const std::string& window, WindowGeometry* geometry) {
    // xwininfo, as xdotool's geometry counts the frame's decorations twice.
    std::string out;
    if (!RunTool({"/usr/bin/xwininfo", "-id", window}, 5000, &out)) return false;
    const std::pair<const char*, int*> fields[] = {{"Absolute upper-left X:", &geometry->x},
                                                   {"Absolute upper-left Y:", &geometry->y},
                                                   {"Width:", &geometry->width},
                                                   {"Height:", &geometry->height}};
    size_t found = 0;
    for (const std::string& line : Lines(out)) {
        for (const auto& [label, field] : fields) {
            const size_t at = line.find(label);
            // The label has to be the first thing on its line, so the same words inside a window
            // title are not taken for a field. In "  Width: 640" it is found at 2, and atoi skips
            // the blank before 640.
            if (at != std::string::npos && line.find_first_not_of(' ') == at) {
                *field = std::atoi(line.c_str() + at + std::strlen(label));
                ++found;
            }
        }
    }
    // On false, some fields of *geometry may already have been overwritten.
    return found == std::size(fields);
}

bool PressKeys(const std::string& window, const std::vector<std::string>& keys) {
    // The key command below names no window and types into the focused one, so --sync has to see
    // the activation through first. Activation needs a running window manager.
    if (!RunTool({"/usr/bin/xdotool", "windowactivate", "--sync", window}, 5000)) return false;
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--clearmodifiers"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return RunTool(argv, 5000);
}

bool ClickAt(int x, int y) {
    // No --sync: it waits forever when the pointer is already there.
    return RunTool(
        {"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
        5000);
}

std::string WindowProperty(const std::string& window, const std::string& property) {
    std::string out;
    if (!RunTool({"/usr/bin/xprop", "-id", window, property}, 5000, &out)) return "";
    return out.find("not found") == std::string::npos ? out : "";
}

bool SaveScreenshot(const std::string& path) {
    return RunTool({"/usr/bin/import", "-window", "root", path}, 20000);
}
