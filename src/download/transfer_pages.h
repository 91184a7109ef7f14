// Readies the pages of a transfer buffer a bounded distance ahead of the
// bytes being received, on a helper thread, so that the receiving thread does
// not wait for the system to provide fresh memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class PageReadier {
  public:
    // Starts the helper for the `size` bytes at `buffer`, which are filled
    // front to back; a buffer too small to gain from it gets none.
    PageReadier(unsigned char* buffer, size_t size);
    // Stops the helper; it touches the buffer no more.
    ~PageReadier();
    PageReadier(const PageReadier&) = delete;
    PageReadier& operator=(const PageReadier&) = delete;

    // The first `position` bytes have been received.
    void Filled(size_t position);

  private:
    void Run();

    unsigned char* m_buffer;
    size_t m_size;
    std::atomic<size_t> m_filled{0};
    // The helper sleeps until the fill position reaches this.
    std::atomic<size_t> m_wakeAt{0};
    std::mutex m_mutex;
    std::condition_variable m_moved;
    bool m_stopping = false;
    std::thread m_thread;
};
