// An X display of the test's own that takes a program's connection and never
// answers it: the program is held while it opens the display. So a test acts
// at a known moment of the program's start, however fast or slow the machine.
#pragma once

#include <memory>
#include <string>

class HeldDisplay {
  public:
    // Listens as the display ":N" of a free N. Null when no number is free.
    static std::unique_ptr<HeldDisplay> Start();
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    const std::string& Name() const { return m_name; }
    // Waits, at most `timeoutMs`, for a program to connect; it is held then.
    bool WaitForConnection(int timeoutMs);

  private:
    HeldDisplay() = default;

    std::string m_name;
    int m_listener = -1;
    int m_held = -1;
};
