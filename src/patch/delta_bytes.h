// Reading the bytes and integers of a VCDIFF delta (RFC 3284, section 2)
// without ever reading past what is held.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ReadResult { kDone, kShort, kBad };

class DeltaBytes {
  public:
    DeltaBytes() = default;
    DeltaBytes(const unsigned char* data, size_t length) : m_at(data), m_end(data + length) {}

    size_t Left() const { return size_t(m_end - m_at); }
    const unsigned char* At() const { return m_at; }

    ReadResult Byte(uint8_t* value);
    // An integer in base 128, most significant digit first. kBad for one that
    // does not fit 64 bits.
    ReadResult Integer(uint64_t* value);
    // The next `length` bytes, passed over; kShort when fewer are held.
    ReadResult Skip(uint64_t length, const unsigned char** start);

  private:
    const unsigned char* m_at = nullptr;
    const unsigned char* m_end = nullptr;
};
