// A response body on its way from the call thread, which reads it from
// WinInet, to the caller, who takes it: a ring of fixed size that the call
// fills while the caller drains it. Neither waits for the other while there
// is room and data, so storing what has arrived overlaps receiving the rest.
// The call keeps the ring alive, so a call left behind writes only into it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

class ReadRing {
  public:
    explicit ReadRing(uint32_t capacity);
    ReadRing(const ReadRing&) = delete;
    ReadRing& operator=(const ReadRing&) = delete;

    // The call's side. Where to write next and how much fits there, waiting
    // while the ring is full; 0 once the caller has gone.
    uint32_t WaitForRoom(char** at);
    // True when this filled the ring past half: the caller, if asleep, is
    // best woken now, before the ring runs full.
    bool Filled(uint32_t count);
    void End(bool failed);
    // The body's end after a call failed with `error`.
    void Fail(DWORD error);

    // The caller's side.
    uint32_t Staged() const;
    uint32_t Take(void* buffer, uint32_t size);
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // The failed call's error code, once Failed().
    DWORD Error() const { return m_error.load(std::memory_order_acquire); }
    // The caller takes no more: a call waiting for room returns.
    void Abandon();

  private:
    std::vector<char> m_bytes;
    // Counted from the start of the body, so that full and empty differ.
    std::atomic<uint64_t> m_filled{0};
    std::atomic<uint64_t> m_taken{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_failed{false};
    std::atomic<DWORD> m_error{0};
    std::atomic<bool> m_abandoned{false};
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_drained = CONDITION_VARIABLE_INIT;
    bool m_callWaiting = false;  // under m_lock
};
