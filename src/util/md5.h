// MD5 (RFC 1321) of a whole buffer, and the upper-case hexadecimal form of bytes.
#pragma once

#include <cstdint>
#include <functional>

void DigestBuffer(const unsigned char* data, uint32_t length, unsigned char digest[16]);

// The same digest, asking `stopRequested` between blocks of a megabyte, so
// that a stop need not wait for the whole of a large file. False, with no
// digest, once it answered true.
bool DigestBufferUnlessStopped(const unsigned char* data, uint32_t length, unsigned char digest[16],
                               const std::function<bool()>& stopRequested);

// Writes 2 * count characters and a NUL into `out`; count below 1 writes only the NUL.
void BytesToHex(char* out, const unsigned char* bytes, int count);
