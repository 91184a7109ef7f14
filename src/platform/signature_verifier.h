// Checks a publisher's signature with the system's own cryptography: OpenSSL's
// libcrypto on Linux, CNG on Windows. Nothing here is computed by this program.
#pragma once

#include <cstddef>
#include <cstdint>

// A signature is r then s, each a big-endian coordinate of this many bytes.
constexpr int kP256CoordinateBytes = 32;
constexpr size_t kP256SignatureBytes = 2 * kP256CoordinateBytes;

// True when `signature` (r then s, 32 bytes each, big-endian) is an ECDSA
// P-256 signature over the SHA-256 of `message` by `publicKeyDer`, a DER
// SubjectPublicKeyInfo. A key of another kind or curve never verifies.
bool VerifyP256Sha256(const uint8_t* publicKeyDer, size_t publicKeyLength, const uint8_t* message,
                      size_t messageLength, const uint8_t* signature);
