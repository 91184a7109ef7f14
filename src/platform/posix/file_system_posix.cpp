/*
 * Implements file access on POSIX descriptors: a path is converted to its native form, opened, and
 * the descriptor handed to a writable file that owns it. A mapping made from that file only
 * borrows the descriptor, so the file must stay open while views are still being requested; a view
 * already mapped no longer needs it. Failed system calls come back as null or false with the
 * reason in errno, which LastSystemError reads, so it must be asked before another call changes
 * errno.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "platform/posix/fd.h"
#include "platform/posix/native_path.h"

const char kNativeDirSeparator = '/';
const int kPathTooLongError = ENAMETOOLONG;

namespace {

class MappedView : public FileView {
  public:
    // The mapping starts `skip` bytes before the view, where the system lets it start.
    MappedView(void* mapped, size_t skip, uint32_t size)
        : m_mapped(mapped), m_skip(skip), m_size(size) {}
    // munmap needs the address and full length that mmap was given, so the skipped bytes count
    // here although Size() leaves them out.
    ~MappedView() override { munmap(m_mapped, m_skip + m_size); }
    const unsigned char* Data() const override {
        return static_cast<unsigned char*>(m_mapped) + m_skip;
    }
    uint32_t Size() const override { return m_size; }

  private:
    void* m_mapped;
    size_t m_skip;
    uint32_t m_size;
};

// The file descriptor itself serves as the mapping: each view maps its part.
class PosixFileMapping : public FileMapping {
  public:
    PosixFileMapping(int fd, uint32_t size) : m_fd(fd), m_size(size) {}
    uint32_t Size() const override { return m_size; }

    std::unique_ptr<FileView> MapView(uint32_t offset, uint32_t size) override {
        // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
        // overflowing offset + size. With a 100-byte file, offset 90 and size 20, 20 > 10 refuses
        // the view.
        if (size == 0 || offset > m_size || size > m_size - offset) {
            errno = EINVAL;
            return nullptr;
        }
        // mmap accepts only offsets that are multiples of the page size. With 4096-byte pages,
        // offset 5000 gives a skip of 904 and a mapping that starts at 4096.
        const size_t skip = offset % static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, skip + size, PROT_READ, MAP_SHARED, m_fd,
                            static_cast<off_t>(offset - skip));
        if (mapped == MAP_FAILED) return nullptr;
        return std::make_unique<MappedView>(mapped, skip, size);
    }

  private:
    int m_fd;
    uint32_t m_size;
};

class PosixWritableFile : public WritableFile {
  public:
    explicit PosixWritableFile(int fd) : m_fd(fd) {}

    bool Write(const void* data, uint32_t size) override {
        return WriteAll(m_fd.Get(), static_cast<const char*>(data), size);
    }
    // Nothing is buffered here, and a run's temporary file needs no durability of its own:
    // the installation's copy reaches the disk before it replaces anything.
    bool Flush() override { return true; }
    bool Rewind() override { return lseek(m_fd.Get(), 0, SEEK_SET) == 0; }
    // ftruncate leaves the file position alone; without the rewind the next write would land at
    // the old position, after a gap of zeros.
    bool Truncate() override { return ftruncate(m_fd.Get(), 0) == 0 && Rewind(); }

    std::unique_ptr<FileMapping> MapReadOnly() override {
        struct stat info;
        if (fstat(m_fd.Get(), &info) != 0) return nullptr;
        // An empty file cannot be mapped, since mmap refuses a length of 0.
        if (info.st_size == 0) {
            errno = EINVAL;
            return nullptr;
        }
        if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
            errno = EFBIG;
            return nullptr;
        }
        return std::make_unique<PosixFileMapping>(m_fd.Get(), static_cast<uint32_t>(info.st_size));
    }

  private:
    Fd m_fd;
};

}  // namespace

int LastSystemError() { return errno; }

bool CreateRunDirectory(char (&out)[kMaxPathBytes]) {
    std::string pattern = TempDirectoryRoot() + "/" + kRunDirectoryPrefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so `pattern` holds the directory's real name
    // afterwards.
    if (!mkdtemp(&pattern[0])) return false;
    std::string path;
    bool usable = FromNativePath((pattern + "/").c_str(), &path);
    if (usable && path.size() >= kMaxPathBytes) {
        errno = ENAMETOOLONG;
        usable = false;
    }
    if (!usable) {
        // rmdir may change errno, and the caller needs the reason the path was unusable.
        ErrnoKeeper keep;
        rmdir(pattern.c_str());
        return false;
    }
    // The extra byte is the terminating null; the length check above has left room for it.
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::unique_ptr<WritableFile> CreateWritableFile(const char* path) {
    std::string native;
    if (!ToNativePath(path, &native)) return nullptr;
    int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWritableFile>(fd);
}

std::unique_ptr<WritableFile> OpenFileToContinue(const char* path, uint32_t* size) {
    std::string native;
    if (!ToNativePath(path, &native)) return nullptr;
    // Without O_NONBLOCK a FIFO there would wait for a writer for ever.
    Fd fd(open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (fd.Get() < 0) return nullptr;
    struct stat info;
    if (fstat(fd.Get(), &info) != 0) return nullptr;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    // A second name may be a hard link from outside: writing would change that file.
    if (info.st_nlink > 1 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
        errno = info.st_nlink > 1 ? EMLINK : EFBIG;
        return nullptr;
    }
    // O_NONBLOCK was needed only for the open, so the flags are cleared again. Seeking to the end
    // makes writes continue after the existing bytes, and an end that differs from the size fstat
    // reported is refused.
    if (fcntl(fd.Get(), F_SETFL, 0) != 0 || lseek(fd.Get(), 0, SEEK_END) != info.st_size) {
        return nullptr;
    }
    *size = static_cast<uint32_t>(info.st_size);
    // Release hands the descriptor over; otherwise `fd` would close it on return.
    return std::make_unique<PosixWritableFile>(fd.Release());
}

bool DeleteFileAt(const char* path) {
    std::string native;
    return ToNativePath(path, &native) && unlink(native.c_str()) == 0;
}

bool NamesOneFile(const char* a, const char* b) {
    std::string nativeA, nativeB;
    // A name that does not convert names no file; its bytes decide.
    if (!ToNativePath(a, &nativeA) || !ToNativePath(b, &nativeB)) return std::strcmp(a, b) == 0;
    // Only the converted names are compared, so two links to one file count as different.
    return nativeA == nativeB;
}
