#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <cstring>

#include "platform/signature_verifier.h"

namespace {

constexpr ULONG kCoordinateBytes = 32;
constexpr ULONG kDigestBytes = 32;

// The DER of a P-256 SubjectPublicKeyInfo up to the point's X and Y: id-ecPublicKey,
// prime256v1, a 66-byte bit string holding an uncompressed point. Any other
// encoding (another curve, a compressed point, parameters spelt otherwise) is refused.
constexpr uint8_t kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
constexpr size_t kP256SpkiBytes = sizeof kP256SpkiPrefix + 2 * kCoordinateBytes;

bool Succeeded(NTSTATUS status) { return status >= 0; }

class Algorithm {
  public:
    explicit Algorithm(LPCWSTR name) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&m_handle, name, nullptr, 0)))
            m_handle = nullptr;
    }
    ~Algorithm() {
        if (m_handle != nullptr) BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return m_handle; }

  private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

class Key {
  public:
    Key() = default;
    ~Key() {
        if (m_handle != nullptr) BCryptDestroyKey(m_handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    BCRYPT_KEY_HANDLE* Out() { return &m_handle; }
    BCRYPT_KEY_HANDLE Get() const { return m_handle; }

  private:
    BCRYPT_KEY_HANDLE m_handle = nullptr;
};

class Hash {
  public:
    explicit Hash(BCRYPT_ALG_HANDLE algorithm) {
        if (!Succeeded(BCryptCreateHash(algorithm, &m_handle, nullptr, 0, nullptr, 0, 0))) {
            m_handle = nullptr;
        }
    }
    ~Hash() {
        if (m_handle != nullptr) BCryptDestroyHash(m_handle);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    BCRYPT_HASH_HANDLE Get() const { return m_handle; }

  private:
    BCRYPT_HASH_HANDLE m_handle = nullptr;
};

bool ImportP256Key(BCRYPT_ALG_HANDLE ecdsa, const uint8_t* der, size_t length, Key* key) {
    if (length != kP256SpkiBytes ||
        std::memcmp(der, kP256SpkiPrefix, sizeof kP256SpkiPrefix) != 0) {
        return false;
    }
    struct {
        BCRYPT_ECCKEY_BLOB header;
        uint8_t xy[2 * kCoordinateBytes];
    } blob = {{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateBytes}, {}};
    std::memcpy(blob.xy, der + sizeof kP256SpkiPrefix, sizeof blob.xy);
    return Succeeded(BCryptImportKeyPair(ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, key->Out(),
                                         reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0));
}

bool Sha256(const uint8_t* message, size_t length, uint8_t* digest) {
    Algorithm sha256(BCRYPT_SHA256_ALGORITHM);
    if (sha256.Get() == nullptr || length > ULONG(-1)) return false;
    Hash hash(sha256.Get());
    return hash.Get() != nullptr &&
           Succeeded(BCryptHashData(hash.Get(), const_cast<PUCHAR>(message), ULONG(length), 0)) &&
           Succeeded(BCryptFinishHash(hash.Get(), digest, kDigestBytes, 0));
}

}  // namespace

bool VerifyP256Sha256(const uint8_t* publicKeyDer, size_t publicKeyLength, const uint8_t* message,
                      size_t messageLength, const uint8_t* signature) {
    Algorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
    Key key;
    uint8_t digest[kDigestBytes];
    if (ecdsa.Get() == nullptr ||
        !ImportP256Key(ecdsa.Get(), publicKeyDer, publicKeyLength, &key) ||
        !Sha256(message, messageLength, digest)) {
        return false;
    }
    return Succeeded(BCryptVerifySignature(key.Get(), nullptr, digest, kDigestBytes,
                                           const_cast<PUCHAR>(signature), kP256SignatureBytes, 0));
}
