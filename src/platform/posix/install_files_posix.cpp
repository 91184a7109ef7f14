/*
 * Moves, copies, writes, lists and removes files at paths that come in as code page 936, and
 * cleans up run directories whose process has died. Paths passed in go through Native first, and
 * one that cannot be converted fails the call before the file system is touched. CopyFileDurably
 * and MoveFileDurably sync the file but not its directory, which is left to FlushDirectory, while
 * WriteFileAtomically syncs both. HoldRunDirectory and RemoveAbandonedRunDirectories work against
 * each other through a lock on the run directory and a mark file that names it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/install_files.h"
#include "platform/posix/fd.h"
#include "platform/posix/native_path.h"
#include "platform/posix/tree_removal.h"

namespace {

// Appended to the directory's own path, so the mark lies beside the directory and outlasts its
// removal: "/tmp/upgrade-7" is marked by "/tmp/upgrade-7.lock".
constexpr char kMarkSuffix[] = ".lock";
// What a mark holds, so that a file of another program is never taken for one.
constexpr char kMarkText[] = "upgrade run directory\n";

// "/tmp/a//" becomes "/tmp/a", while a lone "/" stays. HoldRunDirectory also relies on this: with
// a trailing slash its suffix would name a file inside the directory.
bool Native(const char* path, std::string* native) {
    if (!ToNativePath(path, native)) return false;
    // A directory's trailing separator would make a link's target count.
    while (native->size() > 1 && native->back() == '/') native->pop_back();
    return true;
}

// Syncing a file does not by itself put its name on disk; a created or renamed entry needs its
// directory synced too.
bool SyncDirectory(const std::string& native) {
    Fd dir(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Get() >= 0 && fsync(dir.Get()) == 0;
}

// The run directory is locked as a directory: the lock exists from the
// moment the directory is opened, before any mark, so a cleaner can never
// take a directory that is still being set up.
class PosixRunDirectoryHold : public RunDirectoryHold {
  public:
    PosixRunDirectoryHold(int dirFd, std::string mark) : m_dir(dirFd), m_mark(std::move(mark)) {}
    bool RemoveMark() override { return unlink(m_mark.c_str()) == 0; }

  private:
    // The flock belongs to this descriptor's open file description, so RemoveMark leaves the
    // directory locked.
    Fd m_dir;
    std::string m_mark;
};

bool IsMarkName(const std::string& name) {
    const size_t prefix = std::strlen(kRunDirectoryPrefix);
    const size_t suffix = std::strlen(kMarkSuffix);
    // At least one character must stand between prefix and suffix: "upgrade-.lock" has just their
    // 13 characters and is refused, "upgrade-1.lock" passes.
    return name.size() > prefix + suffix && name.compare(0, prefix, kRunDirectoryPrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kMarkSuffix) == 0;
}

bool HoldsMarkText(const std::string& mark) {
    Fd file(open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // One byte larger than the 22 characters of the text: a longer file yields 23 bytes and fails
    // the length test, and for an exact match the zeroed last byte ends the string for strcmp.
    char text[sizeof kMarkText] = {};
    return file.Get() >= 0 && read(file.Get(), text, sizeof text) == sizeof kMarkText - 1 &&
           std::strcmp(text, kMarkText) == 0;
}

void RemoveIfAbandoned(const std::string& root, const std::string& markName) {
    const std::string mark = root + "/" + markName;
    const std::string dir = mark.substr(0, mark.size() - std::strlen(kMarkSuffix));
    struct stat info;
    // The temporary directory is shared between users, so only a regular file owned by this user
    // counts as a mark; lstat keeps a link from passing as its target.
    if (lstat(mark.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        return;
    }
    Fd held(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (held.Get() < 0) {
        // The run removed its directory and died before its mark.
        if (errno == ENOENT && HoldsMarkText(mark)) unlink(mark.c_str());
        return;
    }
    // Asks the open descriptor, not the path, so the owner checked is that of the very directory
    // that gets locked next.
    if (fstat(held.Get(), &info) != 0 || info.st_uid != geteuid()) return;
    if (flock(held.Get(), LOCK_EX | LOCK_NB) != 0) return;  // a live run holds it
    // The mark goes last and only after the whole tree is gone, so a removal that fails halfway is
    // found and tried again by a later cleaning.
    if (HoldsMarkText(mark) && RemoveNativeTree(dir)) unlink(mark.c_str());
}

}  // namespace

PathKind KindOfPath(const char* path) {
    std::string native;
    if (!Native(path, &native)) return PathKind::kUnknown;
    struct stat info;
    // A link is judged as itself: one that leads to a directory is kFile, and one that leads
    // nowhere is not kMissing.
    if (lstat(native.c_str(), &info) != 0) {
        return errno == ENOENT ? PathKind::kMissing : PathKind::kUnknown;
    }
    return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

bool MovePath(const char* from, const char* to) {
    std::string nativeFrom, nativeTo;
    if (!Native(from, &nativeFrom) || !Native(to, &nativeTo)) return false;
    struct stat info;
    // rename would silently replace an existing file, so a target that is already there is refused
    // first, even if it is a dangling link.
    if (lstat(nativeTo.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(nativeFrom.c_str(), nativeTo.c_str()) == 0;
}

bool MakeDirectory(const char* path) {
    std::string native;
    return Native(path, &native) && mkdir(native.c_str(), 0755) == 0;
}

bool RemoveEmptyDirectory(const char* path) {
    std::string native;
    return Native(path, &native) && rmdir(native.c_str()) == 0;
}

bool RemoveTree(const char* path) {
    std::string native;
    return Native(path, &native) && RemoveNativeTree(native);
}

bool CopyFileDurably(const char* from, const char* to, const char* permissionsOf) {
    std::string nativeFrom, nativeTo, nativeModel;
    if (!Native(from, &nativeFrom) || !Native(to, &nativeTo) ||
        !Native(permissionsOf, &nativeModel)) {
        return false;
    }
    Fd source(open(nativeFrom.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    // O_EXCL refuses a target that already exists, links included. A failure after this point
    // leaves the new file in place.
    Fd copy(open(nativeTo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (copy.Get() < 0) return false;
    struct stat model;
    // A missing model is no error: the copy then keeps the mode it was created with. The mask
    // below drops the set-id and sticky bits, so 04755 gives 0755.
    const bool hasModel = stat(nativeModel.c_str(), &model) == 0 && S_ISREG(model.st_mode);
    return CopyContents(source.Get(), copy.Get()) &&
           (!hasModel || fchmod(copy.Get(), model.st_mode & 0777) == 0) && fsync(copy.Get()) == 0;
}

bool MoveFileDurably(const char* from, const char* to, const char* permissionsOf) {
    std::string nativeFrom, nativeModel;
    if (!Native(from, &nativeFrom) || !Native(permissionsOf, &nativeModel)) return false;
    Fd file(open(nativeFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) return false;
    // With a second hard link, the fchmod below would change the permissions of the file under its
    // other name too.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
        errno = EINVAL;
        return false;
    }
    struct stat model;
    const bool hasModel = stat(nativeModel.c_str(), &model) == 0 && S_ISREG(model.st_mode);
    // Mode and data reach the disk before the file takes its new name, so `to` never names a file
    // that is still unsynced.
    return (!hasModel || fchmod(file.Get(), model.st_mode & 0777) == 0) && fsync(file.Get()) == 0 &&
           MovePath(from, to);
}

bool WriteFileAtomically(const char* path, const std::string& content) {
    std::string native;
    if (!Native(path, &native)) return false;
    const std::string temp = native + ".new";
    // A leftover from an interrupted write would make the O_EXCL open fail. Usually there is none,
    // so the result does not matter.
    unlink(temp.c_str());
    Fd file(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.Get() < 0) return false;
    // The temporary file sits in the target's directory, so rename replaces the target in one
    // step: a reader sees the old content or the new, never a part.
    const bool written = WriteAll(file.Get(), content.data(), content.size()) &&
                         fsync(file.Get()) == 0 && rename(temp.c_str(), native.c_str()) == 0;
    if (!written) {
        // unlink may overwrite errno, and the caller should see why the write failed.
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The new content is already in place here; false now means only that the rename could not be
    // confirmed on disk.
    return SyncDirectory(DirectoryOf(native));
}

bool ReadSmallFile(const char* path, size_t maxBytes, std::string* content) {
    std::string native;
    if (!Native(path, &native)) return false;
    // Opening a FIFO for reading would wait for a writer.
    Fd file(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxBytes) {
        errno = EINVAL;
        return false;
    }
    // A file of exactly maxBytes still passes: with a limit of 4096 the first read takes 4096
    // bytes, the loop goes round once more and reads 0. One byte more ends the loop with EFBIG,
    // and *content then holds what was read.
    content->clear();
    char buffer[4096];
    // Bounded even when the file grows while it is read.
    while (content->size() <= maxBytes) {
        const ssize_t n = read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content->append(buffer, static_cast<size_t>(n));
    }
    errno = EFBIG;
    return false;
}

bool FlushDirectory(const char* dir) {
    std::string native;
    return Native(dir, &native) && SyncDirectory(native);
}

bool ListDirectory(const char* dir, std::vector<std::string>* names) {
    std::string native;
    if (!Native(dir, &native)) return false;
    DIR* handle = opendir(native.c_str());
    if (!handle) return false;
    names->clear();
    while (const dirent* entry = readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::string name;
        // A name code page 936 lacks cannot be one of ours.
        if (FromNativePath(entry->d_name, &name)) names->push_back(std::move(name));
    }
    closedir(handle);
    return true;
}

std::unique_ptr<RunDirectoryHold> HoldRunDirectory(const char* runDir) {
    std::string native;
    if (!Native(runDir, &native)) return nullptr;
    Fd dir(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Waits rather than giving up, as a cleaner may hold the lock for a moment.
    if (dir.Get() < 0 || flock(dir.Get(), LOCK_EX) != 0) return nullptr;
    const std::string mark = native + kMarkSuffix;
    Fd markFile(open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (markFile.Get() < 0) return nullptr;
    if (!WriteAll(markFile.Get(), kMarkText, sizeof kMarkText - 1)) {
        unlink(mark.c_str());
        return nullptr;
    }
    // Release passes the locked descriptor on to the hold, so the lock outlives this function.
    return std::make_unique<PosixRunDirectoryHold>(dir.Release(), mark);
}

void RemoveAbandonedRunDirectories() {
    const std::string root = TempDirectoryRoot();
    DIR* handle = opendir(root.c_str());
    if (!handle) return;
    // Names are gathered before anything is removed, because deleting entries during a readdir
    // scan leaves it open which ones the scan still returns.
    std::vector<std::string> marks;
    while (const dirent* entry = readdir(handle)) {
        if (IsMarkName(entry->d_name)) marks.emplace_back(entry->d_name);
    }
    closedir(handle);
    for (const std::string& mark : marks) RemoveIfAbandoned(root, mark);
}
