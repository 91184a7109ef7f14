/*
 * Judges speed as the running total minus m_base, the total at the newest arrival that is at least
 * a window old. Start sets both, Record adds arrivals, and TooSlow compares.
 */
#include "platform/low_speed_window.h"

#include <algorithm>

namespace {

constexpr int kSlotsPerWindow = 32;

}  // namespace

LowSpeedWindow::LowSpeedWindow(uint32_t minBytes, uint32_t windowMs)
    : m_minBytes(minBytes),
      m_window(std::chrono::milliseconds(windowMs)),
      m_slot(std::max<Clock::duration>(m_window / kSlotsPerWindow, std::chrono::milliseconds(1))) {}

void LowSpeedWindow::Start(Clock::time_point now, uint64_t received) {
    m_start = now;
    m_base = received;
    m_samples.clear();
}

void LowSpeedWindow::Record(Clock::time_point now, uint64_t received) {
    Forget(now);
    if (!m_samples.empty() && now - m_samples.back().slotStart < m_slot) {
        m_samples.back().last = now;
        m_samples.back().received = received;
        return;
    }
    m_samples.push_back({now, now, received});
}

bool LowSpeedWindow::TooSlow(Clock::time_point now, uint64_t received) {
    // Before a full window has passed, a low count proves nothing.
    if (now - m_start < m_window) return false;
    Forget(now);
    return received - m_base < m_minBytes;
}

void LowSpeedWindow::Forget(Clock::time_point now) {
    // Testing `last` keeps a slot until its newest arrival has aged out, so recent bytes are never
    // folded away.
    while (!m_samples.empty() && m_samples.front().last <= now - m_window) {
        m_base = m_samples.front().received;
        m_samples.pop_front();
    }
}
