// MD5 (RFC 1321) of a whole buffer, and the upper-case hexadecimal form of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct MD5Context {
    uint32_t state[4];
    uint64_t byteCount;
    unsigned char buffer[64];  // the start of a block that is not complete yet
};

// A digest fed piece by piece, for data that is never whole in memory.
class Md5Stream {
  public:
    Md5Stream();
    void Update(const unsigned char* data, size_t length);
    // Once, after the last Update.
    void Final(unsigned char digest[16]);

  private:
    MD5Context m_context;
};

void DigestBuffer(const unsigned char* data, uint32_t length, unsigned char digest[16]);

// The same digest, asking `stopRequested` between blocks of a megabyte, so
// that a stop need not wait for the whole of a large file. False, with no
// digest, once it answered true.
bool DigestBufferUnlessStopped(const unsigned char* data, uint32_t length, unsigned char digest[16],
                               const std::function<bool()>& stopRequested);

// Writes 2 * count characters and a NUL into `out`; count below 1 writes only the NUL.
void BytesToHex(char* out, const unsigned char* bytes, int count);
