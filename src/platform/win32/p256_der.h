// The DER forms of P-256 keys that openssl writes and reads: SubjectPublicKeyInfo
// for a public key, unencrypted PKCS#8 for a private one. CNG takes and hands
// out the bare numbers; these turn them into files other tools share, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kP256FieldBytes = 32;
// The public point: X then Y, big-endian.
constexpr size_t kP256PointBytes = 2 * kP256FieldBytes;

// Takes only an uncompressed point on prime256v1, spelt as openssl spells it.
bool ReadP256PublicKeyInfo(const uint8_t* der, size_t length, uint8_t* point);
std::vector<uint8_t> P256PublicKeyInfo(const uint8_t* point);

// The private key as openssl's genpkey writes it, with its public point. The
// result holds the secret: the caller wipes it.
std::vector<uint8_t> P256PrivateKeyInfo(const uint8_t* secret, const uint8_t* point);

// Takes what openssl writes for a P-256 key, with or without the curve named
// again inside; the public point must be there, since CNG cannot import a
// private key without it. Anything else fails with *error saying why.
bool ReadP256PrivateKeyInfo(const uint8_t* der, size_t length, uint8_t* secret, uint8_t* point,
                            std::string* error);
