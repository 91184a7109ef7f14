#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory_advice.h"

namespace {

// Below this a large page could not be used anyway.
constexpr size_t kLargePageBytes = 2u << 20;

}  // namespace

void AdviseLargeBuffer(void* memory, size_t size) {
    if (size < kLargePageBytes) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(page - 1);
    if (end <= begin) return;
    // Only whole pages inside the block are advised, never a neighbour's.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool ReadyPagesForWriting(void* memory, size_t size) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(memory) + size;
    // The system faults the pages in as a write would, but writes nothing.
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
}
