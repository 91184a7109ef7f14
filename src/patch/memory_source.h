// The installed copy as bytes in memory: for tests and the fuzzer.
#pragma once

#include <cstring>
#include <string>

#include "patch/patch_ports.h"

class MemorySource : public PatchSource {
  public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool Read(uint64_t offset, unsigned char* into, size_t length) override {
        if (offset > m_bytes.size() || length > m_bytes.size() - offset) return false;
        std::memcpy(into, m_bytes.data() + offset, length);
        return true;
    }

  private:
    std::string m_bytes;
};
