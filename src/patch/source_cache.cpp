/*
 * Serves short reads from a direct-mapped cache: block n can lie only in slot n % 8, so blocks 1
 * and 9 push each other out. Copy splits a range at block borders and fetches each piece through
 * Block.
 */
#include "patch/source_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

const unsigned char* SourceCache::Block(uint64_t index) {
    if (!m_bytes) m_bytes.reset(new (std::nothrow) unsigned char[kBlocks * kBlockBytes]);
    if (!m_bytes) return nullptr;
    const size_t slot = size_t(index % kBlocks);
    unsigned char* bytes = m_bytes.get() + slot * kBlockBytes;
    if (m_held[slot] == index) return bytes;
    const uint64_t start = index * kBlockBytes;
    const size_t length = size_t(std::min<uint64_t>(kBlockBytes, m_source.Size() - start));
    // The slot is disowned before the read, because a failed read may leave it half overwritten
    // while its old index would still count as a hit.
    m_held[slot] = kNoBlock;
    if (!m_source.Read(start, bytes, length)) return nullptr;
    m_held[slot] = index;
    return bytes;
}

bool SourceCache::Copy(uint64_t offset, unsigned char* into, size_t length) {
    // A long copy gains nothing from the cache and would only push out what it holds.
    if (length >= kBlockBytes) return m_source.Read(offset, into, length);
    while (length > 0) {
        const unsigned char* block = Block(offset / kBlockBytes);
        if (block == nullptr) return false;
        const size_t within = size_t(offset % kBlockBytes);
        const size_t piece = std::min(length, kBlockBytes - within);
        std::memcpy(into, block + within, piece);
        into += piece;
        offset += piece;
        length -= piece;
    }
    return true;
}
