/*
 * Checks an ECDSA signature over a message's SHA-256 digest with a P-256 public key. The key is
 * parsed and its curve confirmed first, then the raw r and s are rewrapped as DER for OpenSSL. A
 * failure at any step gives the same false as a signature that does not match.
 */
#include <openssl/bn.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "platform/posix/openssl_handles.h"
#include "platform/signature_verifier.h"

namespace {

UniqueEvpKey ReadP256Key(const uint8_t* der, size_t length) {
    // d2i_PUBKEY moves the cursor past what it parsed, which shows whether bytes follow the key.
    const unsigned char* cursor = der;
    UniqueEvpKey key(d2i_PUBKEY(nullptr, &cursor, long(length)));
    // Bytes after the key would be a different file than the one reviewed.
    if (!key || cursor != der + length || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
    char group[32] = {};
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, nullptr) != 1 ||
        std::strcmp(group, "prime256v1") != 0) {
        return nullptr;
    }
    return key;
}

// OpenSSL takes the signature as DER; update.ini holds r and s as they are.
std::vector<unsigned char> DerSignature(const uint8_t* signature) {
    UniqueEcdsaSig sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(signature, kP256CoordinateBytes, nullptr);
    BIGNUM* s = BN_bin2bn(signature + kP256CoordinateBytes, kP256CoordinateBytes, nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds; until then they are freed by hand,
    // and BN_free accepts null.
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (length <= 0) return {};
    std::vector<unsigned char> der(static_cast<size_t>(length));
    // The first call only measured. This one advances the pointer it is given, so it gets a copy
    // of the start address.
    unsigned char* out = der.data();
    i2d_ECDSA_SIG(sig.get(), &out);
    return der;
}

}  // namespace

bool VerifyP256Sha256(const uint8_t* publicKeyDer, size_t publicKeyLength, const uint8_t* message,
                      size_t messageLength, const uint8_t* signature) {
    UniqueEvpKey key = ReadP256Key(publicKeyDer, publicKeyLength);
    if (!key) return false;
    const std::vector<unsigned char> der = DerSignature(signature);
    UniqueMdContext context(EVP_MD_CTX_new());
    if (der.empty() || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        return false;
    }
    // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as valid.
    return EVP_DigestVerify(context.get(), der.data(), der.size(), message, messageLength) == 1;
}
