#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/file_system.h"
#include "platform/posix/native_path.h"

const char kNativeDirSeparator = '/';
const int kPathTooLongError = ENAMETOOLONG;

namespace {

// Keeps errno across clean-up calls that might change it.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }

  private:
    int m_saved;
};

class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        ErrnoKeeper keep;
        if (m_fd >= 0) close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

class MappedView : public FileView {
  public:
    MappedView(void* data, uint32_t size) : m_data(data), m_size(size) {}
    ~MappedView() override { munmap(m_data, m_size); }
    const unsigned char* Data() const override { return static_cast<unsigned char*>(m_data); }
    uint32_t Size() const override { return m_size; }

  private:
    void* m_data;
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

    std::unique_ptr<FileView> MapReadOnly(MapError* error) override {
        *error = MapError::kMapping;
        struct stat info;
        if (fstat(m_fd.Get(), &info) != 0) return nullptr;
        if (info.st_size == 0) {
            errno = EINVAL;
            return nullptr;
        }
        if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
            errno = EFBIG;
            return nullptr;
        }
        auto size = static_cast<uint32_t>(info.st_size);
        void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, m_fd.Get(), 0);
        if (data == MAP_FAILED) return nullptr;
        *error = MapError::kNone;
        return std::make_unique<MappedView>(data, size);
    }

  private:
    Fd m_fd;
};

// A new file beside `target` that nobody else could have opened: created
// exclusively under a random name; the umask applies to its 0644.
int CreateSiblingFile(const std::string& target, std::string* name) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = DirectoryOf(target) + "/.upgrade-" + std::to_string(random());
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool CopyContents(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
    }
}

// The replaced file's permissions carry over, so an installed program stays
// runnable; a new file keeps what its creation gave it.
bool TakeOverMode(int fd, const std::string& target) {
    struct stat old;
    if (stat(target.c_str(), &old) != 0) return errno == ENOENT;
    return fchmod(fd, old.st_mode & 0777) == 0;
}

bool ReplaceWithCopy(const std::string& from, const std::string& to) {
    Fd source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    std::string tempName;
    Fd temp(CreateSiblingFile(to, &tempName));
    if (temp.Get() < 0) return false;
    bool ok = CopyContents(source.Get(), temp.Get()) && TakeOverMode(temp.Get(), to) &&
              fsync(temp.Get()) == 0 && rename(tempName.c_str(), to.c_str()) == 0;
    if (!ok) {
        ErrnoKeeper keep;
        unlink(tempName.c_str());
    }
    return ok;
}

}  // namespace

int LastSystemError() { return errno; }

bool CreateRunDirectory(char (&out)[kMaxPathBytes]) {
    std::string pattern = TempDirectoryRoot() + "/" + kRunDirectoryPrefix + "XXXXXX";
    if (!mkdtemp(&pattern[0])) return false;
    std::string path;
    bool usable = FromNativePath((pattern + "/").c_str(), &path);
    if (usable && path.size() >= kMaxPathBytes) {
        errno = ENAMETOOLONG;
        usable = false;
    }
    if (!usable) {
        ErrnoKeeper keep;
        rmdir(pattern.c_str());
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool RemoveRunDirectory(const char* dir) {
    std::string native;
    return ToNativePath(dir, &native) && rmdir(native.c_str()) == 0;
}

std::unique_ptr<WritableFile> CreateWritableFile(const char* path) {
    std::string native;
    if (!ToNativePath(path, &native)) return nullptr;
    int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWritableFile>(fd);
}

bool CopyFileReplacing(const char* from, const char* to) {
    std::string nativeFrom, nativeTo;
    return ToNativePath(from, &nativeFrom) && ToNativePath(to, &nativeTo) &&
           ReplaceWithCopy(nativeFrom, nativeTo);
}

bool DeleteFileAt(const char* path) {
    std::string native;
    return ToNativePath(path, &native) && unlink(native.c_str()) == 0;
}
