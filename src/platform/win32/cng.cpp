/*
 * Computes a SHA-256 digest in one pass with CNG. The provider and the hash object are owned by
 * locals, so each return releases them, the hash before the provider it came from.
 */
#include "platform/win32/cng.h"

namespace {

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

}  // namespace

bool Sha256(const uint8_t* message, size_t length, uint8_t* digest) {
    Algorithm sha256(BCRYPT_SHA256_ALGORITHM);
    // CNG takes the length as a ULONG; a longer message is refused rather than cut to its low 32
    // bits.
    if (sha256.Get() == nullptr || length > ULONG(-1)) return false;
    Hash hash(sha256.Get());
    return hash.Get() != nullptr &&
           Succeeded(BCryptHashData(hash.Get(), const_cast<PUCHAR>(message), ULONG(length), 0)) &&
           Succeeded(BCryptFinishHash(hash.Get(), digest, kSha256Bytes, 0));
}
