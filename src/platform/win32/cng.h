// Owners of CNG's handles, and the SHA-256 both signing and checking take.
#pragma once

#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <cstddef>
#include <cstdint>

constexpr ULONG kSha256Bytes = 32;

// An NTSTATUS is negative for warnings and errors, zero or positive for success and information.
inline bool Succeeded(NTSTATUS status) { return status >= 0; }

// Holds a CNG provider open for its own lifetime. The constructor cannot report failure, so check
// Get() for null before use.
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

// Starts empty and is filled through Out() by the CNG call that makes the key; from then on the
// handle is destroyed here.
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

// `digest` must have room for kSha256Bytes.
bool Sha256(const uint8_t* message, size_t length, uint8_t* digest);
