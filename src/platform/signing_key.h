// The publisher's side of the signature: making a key pair and signing, with
// the same library the upgrader checks with. Keys are PEM: the private key
// PKCS#8, the public key SubjectPublicKeyInfo, so openssl reads and makes them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes a new P-256 key pair. The private key's file is created readable by
// its owner alone; an existing file at either path is never replaced.
bool WriteP256KeyPair(const char* privatePath, const char* publicPath, std::string* error);

// Signs the SHA-256 of `message` with the private key in `privatePem`; the
// signature is r then s, 32 bytes each, big-endian.
bool SignP256Sha256(const std::string& privatePem, const uint8_t* message, size_t messageLength,
                    uint8_t* signature, std::string* error);
