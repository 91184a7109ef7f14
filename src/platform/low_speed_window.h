// Tells a trickle from a transfer that is merely slow: a body that receives
// fewer than a minimum of bytes within any window of a given length is too slow.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

class LowSpeedWindow {
  public:
    using Clock = std::chrono::steady_clock;

    LowSpeedWindow(uint32_t minBytes, uint32_t windowMs);

    // The body starts at `now`, with `received` bytes counted so far.
    void Start(Clock::time_point now, uint64_t received);
    // `received` (a running total) after bytes arrived at `now`.
    void Record(Clock::time_point now, uint64_t received);
    // True once a whole window has passed since the start and the last window
    // brought fewer than the minimum. Arrivals are kept in slots of 1/32 of
    // the window, so a window may be judged up to one slot long.
    bool TooSlow(Clock::time_point now, uint64_t received);
    // How often a waiting caller should ask TooSlow.
    Clock::duration CheckInterval() const { return m_slot; }

  private:
    struct Sample {
        Clock::time_point slotStart;
        Clock::time_point last;
        uint64_t received;
    };

    // Folds the samples that lie a whole window back into the base.
    void Forget(Clock::time_point now);

    uint64_t m_minBytes;
    Clock::duration m_window;
    Clock::duration m_slot;
    Clock::time_point m_start;
    // The running total at a time no later than one window ago.
    uint64_t m_base = 0;
    std::deque<Sample> m_samples;
};
