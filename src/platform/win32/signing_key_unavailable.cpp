#include "platform/signing_key.h"

// The Windows build of the publisher's tool checks signatures but does not
// make keys or sign; releases are signed on Linux or with openssl.
bool WriteP256KeyPair(const char*, const char*, std::string* error) {
    *error = "keygen is not available in the Windows build; use the Linux tool or openssl";
    return false;
}

bool SignP256Sha256(const std::string&, const uint8_t*, size_t, uint8_t*, std::string* error) {
    *error = "sign is not available in the Windows build; use the Linux tool or openssl";
    return false;
}
