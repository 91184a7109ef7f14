// An X session of the test's own: Xvfb on a display number it picks itself,
// openbox on it when a test wants a window manager, and the command-line
// tools that look at and press on its windows. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class XvfbServer {
  public:
    // Starts Xvfb (1024x768, no TCP) and sets DISPLAY for this process and its
    // children. Null when it cannot be started; *error says why.
    static std::unique_ptr<XvfbServer> Start(std::string* error);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return m_display; }

  private:
    XvfbServer() = default;
    pid_t m_pid = -1;
    std::string m_display;
};

class WindowManager {
  public:
    // Starts openbox on DISPLAY and returns once it manages the screen.
    static std::unique_ptr<WindowManager> Start(std::string* error);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

  private:
    WindowManager() = default;
    pid_t m_pid = -1;
};

// Runs argv (argv[0] a full path) to its end within `timeoutMs`, with this
// process's environment; true when it exited with 0. *out gets its stdout.
bool RunTool(const std::vector<std::string>& argv, int timeoutMs, std::string* out = nullptr);

// The visible windows whose name is exactly `name` (and, when pid > 0, that
// belong to that process), once at least one exists or `timeoutMs` has passed.
std::vector<std::string> FindWindows(const std::string& name, int timeoutMs, pid_t pid = 0);

// The visible windows of a process, now.
std::vector<std::string> WindowsOf(pid_t pid);

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
bool GetWindowGeometry(const std::string& window, WindowGeometry* geometry);

// Activates the window, then types `keys` (xdotool key names) into it.
bool PressKeys(const std::string& window, const std::vector<std::string>& keys);
// Moves the pointer to the screen position and clicks the first button.
bool ClickAt(int x, int y);
// An X property of the window as xprop prints it; empty when it has none.
std::string WindowProperty(const std::string& window, const std::string& property);

// Saves the whole screen of DISPLAY as a PNG file.
bool SaveScreenshot(const std::string& path);
