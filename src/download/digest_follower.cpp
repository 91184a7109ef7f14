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

DigestFollower::DigestFollower(const unsigned char* buffer, Md5Stream& digest)
    : m_buffer(buffer), m_digest(digest) {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without the helper the bytes are taken at the end.
    }
}

DigestFollower::~DigestFollower() {
    if (!m_thread.joinable()) return;
    {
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

bool DigestFollower::Finish(const StopSignal& stop) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
        const size_t from = m_hashed;
        m_hashed = m_filled;
        return m_digest.AbsorbUnlessStopped(m_buffer + from, static_cast<uint32_t>(m_filled - from),
                                            [&stop] { return stop.IsStopRequested(); });
    }
    while (m_hashed < m_filled) {
        if (stop.IsStopRequested()) return false;
        m_caughtUp.wait_for(lock, kStopPoll);
    }
    return !stop.IsStopRequested();
}

void DigestFollower::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_filledMore.wait(lock, [this] { return m_stopping || m_filled > m_hashed; });
        if (m_stopping) return;
        const size_t from = m_hashed;
        const size_t to = std::min(m_filled, from + kStep);
        lock.unlock();
        m_digest.Update(m_buffer + from, to - from);
        lock.lock();
        m_hashed = to;
        m_caughtUp.notify_all();
    }
}
