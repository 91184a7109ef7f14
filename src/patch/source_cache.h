// A few blocks of the installed copy, so that the many short COPYs of a patch
// cost a memory copy each, not a read of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "patch/patch_ports.h"

class SourceCache {
  public:
    explicit SourceCache(PatchSource& source) : m_source(source) {}

    uint64_t Size() const { return m_source.Size(); }
    // `length` bytes at `offset`, which the caller keeps inside Size(). False
    // when the source cannot be read or the cache cannot be had.
    bool Copy(uint64_t offset, unsigned char* into, size_t length);

  private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kBlocks = 8;
    static constexpr uint64_t kNoBlock = UINT64_MAX;

    // The slot that holds block `index`, read in when it does not; null on failure.
    const unsigned char* Block(uint64_t index);

    PatchSource& m_source;
    std::unique_ptr<unsigned char[]> m_bytes;  // kBlocks slots, had on first use
    uint64_t m_held[kBlocks] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock,
                                kNoBlock, kNoBlock, kNoBlock, kNoBlock};
};
