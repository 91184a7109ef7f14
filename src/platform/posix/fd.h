// A file descriptor's owner, and the whole-buffer I/O the POSIX backends share.
#pragma once

#include <cerrno>
#include <cstddef>

// Keeps errno across clean-up calls that might change it.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }

  private:
    int m_saved;
};

// Closes its descriptor, keeping errno, unless released.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

// Writes all `size` bytes, retrying short and interrupted writes.
bool WriteAll(int fd, const char* data, size_t size);

// Copies the rest of `from` to `to`.
bool CopyContents(int from, int to);
