/*
 * Hashes received bytes behind the receiver, normally on a helper thread. Filled raises m_filled
 * and wakes Run, which absorbs a piece, raises m_hashed and wakes the waiters. Both counters are
 * positions in the body; only the buffer index wraps. If no thread could start, WaitUntilTaken
 * hashes on its caller's thread through TakeHere.
 */
#include "download/digest_follower.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// The helper takes the bytes in steps, so that it soon notices a stop.
constexpr size_t kStep = 1u << 20;
// How often a wait for the helper looks at the stop signal.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

}  // namespace

DigestFollower::DigestFollower(const unsigned char* buffer, Md5Stream& digest, size_t capacity)
    : m_buffer(buffer), m_digest(digest), m_capacity(capacity) {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without the helper the bytes are taken by whoever waits for them.
    }
}

DigestFollower::~DigestFollower() {
    if (!m_thread.joinable()) return;
    {
        // Set under the lock, so that a helper about to wait cannot miss the wake-up; a piece
        // already being hashed is finished before the join returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_filledMore.notify_one();
    m_thread.join();
}

void DigestFollower::Filled(size_t position) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filled = position;
    }
    m_filledMore.notify_one();
}

bool DigestFollower::WaitUntilTaken(size_t position, const StopSignal& stop) {
    if (!m_thread.joinable()) return TakeHere(position, stop);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_hashed < position) {
        if (stop.IsStopRequested()) return false;
        // Timed, because a stop request does not notify this condition.
        m_caughtUp.wait_for(lock, kStopPoll);
    }
    return !stop.IsStopRequested();
}

bool DigestFollower::Finish(const StopSignal& stop) {
    size_t filled = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        filled = m_filled;
    }
    return WaitUntilTaken(filled, stop);
}

size_t DigestFollower::PieceEnd(size_t from, size_t to) const {
    // From 7.5 MiB in an 8 MiB ring the piece ends at 8 MiB, although a full step would reach 8.5.
    const size_t ringEnd = from - from % m_capacity + m_capacity;
    return std::min({to, from + kStep, ringEnd});
}

bool DigestFollower::TakeHere(size_t position, const StopSignal& stop) {
    while (m_hashed < position) {
        const size_t from = m_hashed;
        const size_t to = PieceEnd(from, position);
        if (!m_digest.AbsorbUnlessStopped(m_buffer + from % m_capacity,
                                          static_cast<uint32_t>(to - from),
                                          [&stop] { return stop.IsStopRequested(); })) {
            return false;
        }
        m_hashed = to;
    }
    return !stop.IsStopRequested();
}

void DigestFollower::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_filledMore.wait(lock, [this] { return m_stopping || m_filled > m_hashed; });
        if (m_stopping) return;
        const size_t from = m_hashed;
        const size_t to = PieceEnd(from, m_filled);
        // Hashing runs unlocked so that Filled never waits for it; m_hashed moves only afterwards,
        // which keeps the receiver from refilling these bytes meanwhile.
        lock.unlock();
        m_digest.Update(m_buffer + from % m_capacity, to - from);
        lock.lock();
        m_hashed = to;
        m_caughtUp.notify_all();
    }
}
