#include <windows.h>

#include <algorithm>

#include "platform/memory_advice.h"

namespace {

// Windows lets a process lock only a few pages beyond its minimum working
// set, so pages are locked a few at a time.
constexpr size_t kLockPieceBytes = 64u << 10;

}  // namespace

// Large pages need a privilege that a desktop user does not hold.
void AdviseLargeBuffer(void*, size_t) {}

// Locking a page brings it in as a write would, the block being writable,
// and leaves its contents; unlocked at once, it stays as any touched page.
bool ReadyPagesForWriting(void* memory, size_t size) {
    auto* bytes = static_cast<char*>(memory);
    for (size_t done = 0; done < size; done += kLockPieceBytes) {
        const size_t piece = std::min(kLockPieceBytes, size - done);
        if (!VirtualLock(bytes + done, piece)) return false;
        VirtualUnlock(bytes + done, piece);
    }
    return true;
}
