// MD5 (RFC 1321) of a whole buffer, and the upper-case hexadecimal form of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

void DigestBuffer(const unsigned char* data, uint32_t length, unsigned char digest[16]);

// The same digest, asking `stopRequested` between blocks of a megabyte, so
// that a stop need not wait for the whole of a large file. False, with no
// digest, once it answered true.
bool DigestBufferUnlessStopped(const unsigned char* data, uint32_t length, unsigned char digest[16],
                               const std::function<bool()>& stopRequested);

struct MD5Context;

// The same digest over data that comes in pieces, in order: the views of a
// file too large to be seen whole at once, or a body as it arrives.
class Md5Stream {
  public:
    Md5Stream();
    // Wipes the working state, finished or not.
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void Update(const unsigned char* data, size_t length);
    // Adds the next piece, asking `stopRequested` between blocks of a
    // megabyte; false once it answered true.
    bool AbsorbUnlessStopped(const unsigned char* data, uint32_t length,
                             const std::function<bool()>& stopRequested);
    // The digest of everything absorbed; the stream is spent.
    void Final(unsigned char digest[16]);

  private:
    std::unique_ptr<MD5Context> m_context;
};

// Writes 2 * count characters and a NUL into `out`; count below 1 writes only the NUL.
void BytesToHex(char* out, const unsigned char* bytes, int count);
