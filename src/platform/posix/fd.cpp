/*
 * Closes descriptors without disturbing errno and moves whole buffers through read and write,
 * restarting calls that a signal interrupts.
 */
#include "platform/posix/fd.h"

#include <unistd.h>

Fd::~Fd() {
    ErrnoKeeper keep;
    if (m_fd >= 0) close(m_fd);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyContents(int from, int to) {
    // Static storage keeps 256 KiB off the stack, and one buffer per thread keeps simultaneous
    // copies apart.
    static thread_local char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
    }
}
