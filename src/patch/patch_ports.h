// What the patch decoder reads from and writes to: the installed copy, read
// by offsets (a file for the upgrader, a buffer for tests), and the new file,
// written in order.
#pragma once

#include <cstddef>
#include <cstdint>

class PatchSource {
  public:
    virtual ~PatchSource() = default;
    virtual uint64_t Size() const = 0;
    // Exactly `length` bytes from `offset` into `into`; the decoder keeps the
    // range inside Size(). False when they cannot be read.
    virtual bool Read(uint64_t offset, unsigned char* into, size_t length) = 0;
};

class PatchSink {
  public:
    virtual ~PatchSink() = default;
    // The next `length` bytes of the output; false when they cannot be written.
    virtual bool Write(const unsigned char* data, size_t length) = 0;
};
