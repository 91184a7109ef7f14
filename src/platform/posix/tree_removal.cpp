#include "platform/posix/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/fd.h"
#include "platform/posix/native_path.h"

namespace {

// Deeper than any tree of ours; a planted deeper one is left, not followed
// down until the descriptors or the stack run out.
constexpr int kMaxDepth = 64;

bool IsDots(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool RemoveAt(int parent, const char* name, int depth);

bool RemoveChildren(int folder, int depth) {
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = readdir(listing)) {
        if (!IsDots(entry->d_name))
            removed = RemoveAt(dirfd(listing), entry->d_name, depth) && removed;
    }
    closedir(listing);
    return removed;
}

bool RemoveAt(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    if (depth >= kMaxDepth) return false;
    // A link put in the folder's place since is not opened, and goes itself.
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return (errno == ELOOP || errno == ENOTDIR) && unlinkat(parent, name, 0) == 0;
    const bool emptied = RemoveChildren(folder, depth + 1);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 && emptied;
}

}  // namespace

bool RemoveNativeTree(const std::string& path) {
    const Fd parent(open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0) return errno == ENOENT;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return RemoveAt(parent.Get(), name.c_str(), 0);
}
