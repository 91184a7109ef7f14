// Takes the MD5 of a body as it arrives in the transfer buffer, on a helper
// thread, so that the digest is ready soon after the body's last byte instead
// of a whole pass over the file later.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/stop_signal.h"
#include "util/md5.h"

class DigestFollower {
  public:
    // Follows the bytes at `buffer`, filled front to back, into `digest`. A
    // buffer of `capacity` bytes smaller than the body is a ring: the body's
    // byte at position p lies at p % capacity, and the receiver refills a
    // place only once WaitUntilTaken says the digest has it.
    DigestFollower(const unsigned char* buffer, Md5Stream& digest, size_t capacity = SIZE_MAX);
    // Stops the helper; it touches neither the buffer nor the digest any more.
    ~DigestFollower();
    DigestFollower(const DigestFollower&) = delete;
    DigestFollower& operator=(const DigestFollower&) = delete;

    // The first `position` bytes have been received.
    void Filled(size_t position);
    // Waits until the first `position` bytes received are in the digest;
    // false when `stop` is requested first.
    bool WaitUntilTaken(size_t position, const StopSignal& stop);
    // Waits until every byte received is in the digest; false when `stop`
    // is requested first.
    bool Finish(const StopSignal& stop);

  private:
    void Run();
    // The end of the next piece to take from `from` towards `to`: a step at
    // most, and never across the ring's end.
    size_t PieceEnd(size_t from, size_t to) const;
    // Without the helper, the waiting thread takes the bytes itself.
    bool TakeHere(size_t position, const StopSignal& stop);

    const unsigned char* m_buffer;
    Md5Stream& m_digest;
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_filledMore;
    std::condition_variable m_caughtUp;
    size_t m_filled = 0;
    size_t m_hashed = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
