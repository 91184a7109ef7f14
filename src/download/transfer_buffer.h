// The one buffer all attempts of a run transfer through. It only grows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

class TransferBuffer {
  public:
    // Room for at least `size` bytes. A larger buffer replaces the old one with
    // exactly `size` bytes; when it cannot be had the buffer holds nothing and
    // std::bad_alloc is thrown. The bytes are not cleared: clearing would commit
    // memory for a length the server only announced, and every byte handed on
    // is read into the buffer first.
    unsigned char* Reserve(uint32_t size);
    void Free();

  private:
    struct Release {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };

    std::unique_ptr<unsigned char, Release> m_bytes;
    uint32_t m_capacity = 0;
};
