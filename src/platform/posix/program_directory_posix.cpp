/*
 * Locks a directory against other holders, probes whether files can be created in one, and opens
 * regular files for reading. The paths come in as code page 936 and are converted first. A lock
 * lasts as long as its LockedDirectory object, whose destructor closes the descriptor.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"
#include "platform/program_directory.h"

namespace {

// The lock is on the directory itself: nothing is created in it, and every
// path that leads there, through links too, meets the same lock.
class LockedDirectory : public DirectoryLock {
  public:
    explicit LockedDirectory(int fd) : m_fd(fd) {}
    ~LockedDirectory() override { close(m_fd); }

  private:
    int m_fd;
};

void CloseKeepingErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

LockResult LockDirectory(const char* dir, std::unique_ptr<DirectoryLock>* lock) {
    std::string native;
    if (!ToNativePath(dir, &native)) return LockResult::kUnavailable;
    const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LockResult::kUnavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before the close, which may change errno. The lock counts as held elsewhere even
        // when this same process holds it through another open.
        const bool held = errno == EWOULDBLOCK;
        CloseKeepingErrno(fd);
        return held ? LockResult::kHeldElsewhere : LockResult::kUnavailable;
    }
    *lock = std::make_unique<LockedDirectory>(fd);
    return LockResult::kLocked;
}

bool CanCreateFileIn(const char* dir) {
    std::string probe;
    if (!ToNativePath(dir, &probe)) return false;
    probe += "/.upgrade-probe-XXXXXX";
    // mkostemp writes the name it chose over the X's in `probe`, which is how the unlink below
    // finds the file.
    const int fd = mkostemp(&probe[0], O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return unlink(probe.c_str()) == 0;
}

std::FILE* OpenRegularFileForReading(const char* path) {
    std::string native;
    if (!ToNativePath(path, &native)) return nullptr;
    const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    // O_NONBLOCK kept the open from waiting on a FIFO; once the file is known to be regular, the
    // flag is cleared for normal reading.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        CloseKeepingErrno(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    // On success the stream owns the descriptor, so it is closed here only on failure.
    if (!file) CloseKeepingErrno(fd);
    return file;
}
