#include "platform/signature_verifier.h"
#include "platform/win32/cng.h"
#include "platform/win32/p256_der.h"

namespace {

bool ImportP256Key(BCRYPT_ALG_HANDLE ecdsa, const uint8_t* der, size_t length, Key* key) {
    struct {
        BCRYPT_ECCKEY_BLOB header;
        uint8_t xy[kP256PointBytes];
    } blob = {{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kP256FieldBytes}, {}};
    return ReadP256PublicKeyInfo(der, length, blob.xy) &&
           Succeeded(BCryptImportKeyPair(ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, key->Out(),
                                         reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0));
}

}  // namespace

bool VerifyP256Sha256(const uint8_t* publicKeyDer, size_t publicKeyLength, const uint8_t* message,
                      size_t messageLength, const uint8_t* signature) {
    Algorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
    Key key;
    uint8_t digest[kSha256Bytes];
    if (ecdsa.Get() == nullptr ||
        !ImportP256Key(ecdsa.Get(), publicKeyDer, publicKeyLength, &key) ||
        !Sha256(message, messageLength, digest)) {
        return false;
    }
    return Succeeded(BCryptVerifySignature(key.Get(), nullptr, digest, kSha256Bytes,
                                           const_cast<PUCHAR>(signature), kP256SignatureBytes, 0));
}
