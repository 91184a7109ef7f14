// An X display of the test's own that holds a program while it opens the
// display: the program's connection is taken but goes nowhere until the test
// lets it through to the real X server. So a test acts at a known moment of
// the program's start, however fast or slow the machine.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class HeldDisplay {
  public:
    // Listens as the display ":N" of a free N, beside the real `display`
    // (":M"). Null when no number is free.
    static std::unique_ptr<HeldDisplay> Start(const std::string& display);
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    const std::string& Name() const { return m_name; }
    // Waits, at most `timeoutMs`, for a program to connect; it is held then.
    bool WaitForConnection(int timeoutMs);
    // Lets the held program, and any later connection, through to the real display.
    void Release();

  private:
    HeldDisplay() = default;
    void Relay();

    std::string m_name;
    std::string m_realSocket;
    int m_listener = -1;
    int m_held = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_relay;
};
