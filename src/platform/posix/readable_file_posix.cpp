/*
 * Opens a regular file and serves reads at given offsets through one descriptor. The size is taken
 * once, at the opening, and does not follow later changes to the file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/posix/fd.h"
#include "platform/posix/native_path.h"
#include "platform/readable_file.h"

namespace {

class PosixReadableFile : public ReadableFile {
  public:
    PosixReadableFile(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, unsigned char* into, size_t length) override {
        while (length > 0) {
            // pread leaves the file position alone and may return less than asked: if 4 of 10
            // bytes arrive, the loop goes on 4 bytes further for the other 6.
            const ssize_t got = pread(m_fd.Get(), into, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            // A file cut short since it was opened ends the read like a failure.
            if (got <= 0) return false;
            into += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<size_t>(got);
        }
        return true;
    }

  private:
    Fd m_fd;
    uint64_t m_size;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenReadableFile(const char* path) {
    std::string native;
    if (!ToNativePath(path, &native)) return nullptr;
    // O_NONBLOCK keeps a FIFO from blocking the open before the type check below can refuse it.
    Fd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) return nullptr;
    struct stat status {};
    if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    return std::make_unique<PosixReadableFile>(fd.Release(), static_cast<uint64_t>(status.st_size));
}
