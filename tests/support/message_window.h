// A window of the tests' own on a thread of its own, pumping its messages:
// the target the Windows notifications are posted to.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <thread>

class MessageWindow {
  public:
    // Runs on the window's thread for every registered message (0xC000 and
    // above) that arrives, with its number and second parameter.
    using Sink = std::function<void(uint32_t id, intptr_t value)>;

    // `pumping` false leaves the messages queued (until the window goes).
    explicit MessageWindow(Sink sink, bool pumping = true);
    // Destroys the window and waits for its thread.
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Null when the window could not be made.
    HWND Handle() const { return m_window; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run(bool pumping, HANDLE ready);

    Sink m_sink;
    HWND m_window = nullptr;
    HANDLE m_quit = nullptr;
    std::thread m_thread;
};
