// MD5 (RFC 1321) of a whole buffer, and the upper-case hexadecimal form of bytes.
#pragma once

#include <cstdint>

void DigestBuffer(const unsigned char* data, uint32_t length, unsigned char digest[16]);

// Writes 2 * count characters and a NUL into `out`; count below 1 writes only the NUL.
void BytesToHex(char* out, const unsigned char* bytes, int count);
