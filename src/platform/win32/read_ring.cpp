/*
 * Passes bytes from one filling thread to one draining thread through a fixed ring. Each side
 * advances only its own running count, and their difference is what is staged; the lock and
 * condition variable serve only a filler that sleeps on a full ring.
 */
#include "platform/win32/read_ring.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/srw_lock.h"

ReadRing::ReadRing(uint32_t capacity) : m_bytes(capacity) {}

uint32_t ReadRing::WaitForRoom(char** at) {
    const uint64_t capacity = m_bytes.size();
    const uint64_t filled = m_filled.load(std::memory_order_relaxed);
    uint64_t taken = m_taken.load(std::memory_order_acquire);
    if (filled - taken == capacity) {
        ExclusiveLock hold(m_lock);
        m_callWaiting = true;
        // Both conditions are checked again after each wake, since a condition variable can wake
        // without cause.
        while ((taken = m_taken.load(std::memory_order_acquire), filled - taken == capacity) &&
               !m_abandoned.load()) {
            SleepConditionVariableSRW(&m_drained, &m_lock, INFINITE, 0);
        }
        m_callWaiting = false;
    }
    if (m_abandoned.load()) return 0;
    const uint64_t offset = filled % capacity;
    *at = m_bytes.data() + offset;
    // Only the unbroken run up to the ring's end is offered. With capacity 100, filled 180 and
    // taken 150, 70 bytes are free but offset 80 leaves 20; the next call gets the rest from the
    // start.
    return static_cast<uint32_t>(std::min(capacity - (filled - taken), capacity - offset));
}

bool ReadRing::Filled(uint32_t count) {
    const uint64_t half = m_bytes.size() / 2;
    const uint64_t before = m_filled.load(std::memory_order_relaxed);
    m_filled.store(before + count, std::memory_order_release);
    const uint64_t taken = m_taken.load(std::memory_order_acquire);
    // True only for the fill that crosses the half: with capacity 100 and nothing taken, going
    // from 40 to 60 reports it, and from 60 to 80 does not.
    return before - taken < half && before + count - taken >= half;
}

void ReadRing::End(bool failed) {
    (failed ? m_failed : m_ended).store(true, std::memory_order_release);
}

void ReadRing::Fail(DWORD error) {
    // Stored before the flag, so a caller that sees Failed() also sees this code.
    m_error.store(error, std::memory_order_release);
    End(true);
}

uint32_t ReadRing::Staged() const {
    return static_cast<uint32_t>(m_filled.load(std::memory_order_acquire) -
                                 m_taken.load(std::memory_order_relaxed));
}

uint32_t ReadRing::Take(void* buffer, uint32_t size) {
    const uint64_t capacity = m_bytes.size();
    const uint64_t taken = m_taken.load(std::memory_order_relaxed);
    const uint32_t count = std::min(size, Staged());
    const uint64_t offset = taken % capacity;
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(count, capacity - offset));
    std::memcpy(buffer, m_bytes.data() + offset, first);
    std::memcpy(static_cast<char*>(buffer) + first, m_bytes.data(), count - first);
    // Sequentially consistent, as the call's check under the lock: either it
    // sees the room, or it is waiting by the time the lock is held here.
    m_taken.store(taken + count);
    ExclusiveLock hold(m_lock);
    if (m_callWaiting) WakeConditionVariable(&m_drained);
    return count;
}

void ReadRing::Abandon() {
    m_abandoned.store(true);
    // Taking the lock after setting the flag means a waiting call either sees the flag or is
    // already asleep and gets this wake.
    ExclusiveLock hold(m_lock);
    WakeAllConditionVariable(&m_drained);
}
