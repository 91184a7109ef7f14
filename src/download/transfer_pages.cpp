#include "download/transfer_pages.h"

#include <algorithm>
#include <system_error>

#include "platform/memory_advice.h"

namespace {

// How far ahead of the received bytes pages are readied, and in what steps.
// The distance bounds what a server can make the engine commit by announcing a
// length and sending nothing. Measured on 512 MiB from nginx on loopback: 8 MiB
// ahead left the receiver faulting on fresh memory, 32 and 64 MiB did equally
// well. Steps of a large page let the system back the buffer with large pages;
// steps of 256 KiB in small pages were slower.
constexpr size_t kReadyAhead = 32u << 20;
constexpr size_t kReadyStep = 2u << 20;

}  // namespace

PageReadier::PageReadier(unsigned char* buffer, size_t size) : m_buffer(buffer), m_size(size) {
    if (size <= kReadyStep) return;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without the helper the receiving thread faults the pages in itself.
    }
}

PageReadier::~PageReadier() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_moved.notify_one();
    m_thread.join();
}

void PageReadier::Filled(size_t position) {
    // Sequentially consistent, as is the helper's side: either it sees the
    // new position before it sleeps, or this sees where it wants waking.
    m_filled.store(position);
    if (position < m_wakeAt.load()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moved.notify_one();
}

void PageReadier::Run() {
    size_t readied = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping && readied < m_size) {
        const size_t filled = m_filled.load();
        // Pages the receiver has reached already are its own business.
        readied = std::max(readied, filled);
        if (readied >= m_size) break;
        const size_t limit = std::min(m_size, filled + kReadyAhead);
        if (readied >= limit) {
            // Limited by the distance, not the size: the next step is due
            // once the receiver has moved on by one.
            m_wakeAt.store(filled + kReadyStep);
            m_moved.wait(lock, [&] { return m_stopping || m_filled.load() >= m_wakeAt.load(); });
            continue;
        }
        const size_t step = std::min(kReadyStep, limit - readied);
        lock.unlock();
        const bool ready = ReadyPagesForWriting(m_buffer + readied, step);
        lock.lock();
        if (!ready) break;
        readied += step;
    }
}
