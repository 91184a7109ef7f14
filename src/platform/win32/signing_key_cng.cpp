#include <filesystem>
#include <vector>

#include "platform/signature_verifier.h"
#include "platform/signing_key.h"
#include "platform/win32/cng.h"
#include "platform/win32/p256_der.h"
#include "platform/win32/win32_handle.h"
#include "util/pem.h"
// after windows.h
#include <sddl.h>

namespace {

constexpr char kPrivateLabel[] = "PRIVATE KEY";

// CNG's form of a private key: the header, X and Y, then d.
struct PrivateBlob {
    BCRYPT_ECCKEY_BLOB header;
    uint8_t point[kP256PointBytes];
    uint8_t secret[kP256FieldBytes];
};

// Zeroes memory that held a secret before it is given back.
class Wipe {
  public:
    Wipe(void* data, size_t size) : m_data(data), m_size(size) {}
    ~Wipe() { SecureZeroMemory(m_data, m_size); }
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

  private:
    void* m_data;
    size_t m_size;
};

struct WipedBlocks {
    ~WipedBlocks() {
        for (std::vector<uint8_t>& block : list) SecureZeroMemory(block.data(), block.size());
    }
    std::vector<std::vector<uint8_t>> list;
};

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Lets the present user alone at a file: one entry, for the user's own SID,
// and none inherited from the folder. The owner might be a group (the
// administrators, for an elevated user), so the owner's rights are not used.
class UserOnlyAttributes {
  public:
    UserOnlyAttributes() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        const FileHandle tokenOwner(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<uint8_t> user(size);
        LPWSTR sid = nullptr;
        if (!GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
            !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            return;
        }
        const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
        ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &m_attributes.lpSecurityDescriptor, nullptr);
    }
    ~UserOnlyAttributes() { LocalFree(m_attributes.lpSecurityDescriptor); }
    UserOnlyAttributes(const UserOnlyAttributes&) = delete;
    UserOnlyAttributes& operator=(const UserOnlyAttributes&) = delete;

    SECURITY_ATTRIBUTES* Get() {
        return m_attributes.lpSecurityDescriptor == nullptr ? nullptr : &m_attributes;
    }

  private:
    SECURITY_ATTRIBUTES m_attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// Created afresh, so that a key never lands on a file that already exists;
// removed again when it cannot be written whole.
bool WriteNewFile(const std::wstring& path, const std::string& text,
                  SECURITY_ATTRIBUTES* attributes) {
    bool written = false;
    {
        const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        written = WriteAll(file.Get(), text.data(), text.size());
    }
    if (!written) DeleteFileW(path.c_str());
    return written;
}

bool GenerateKey(PrivateBlob* blob) {
    Algorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
    Key key;
    ULONG size = 0;
    return ecdsa.Get() != nullptr &&
           Succeeded(BCryptGenerateKeyPair(ecdsa.Get(), key.Out(), 8 * kP256FieldBytes, 0)) &&
           Succeeded(BCryptFinalizeKeyPair(key.Get(), 0)) &&
           Succeeded(BCryptExportKey(key.Get(), nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                     reinterpret_cast<PUCHAR>(blob), sizeof *blob, &size, 0)) &&
           size == sizeof *blob && blob->header.dwMagic == BCRYPT_ECDSA_PRIVATE_P256_MAGIC &&
           blob->header.cbKey == kP256FieldBytes;
}

// What a file holds when it is not one unencrypted PKCS#8 private key.
const char* NotAPrivateKey(const std::string& pem) {
    if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos) {
        return "is encrypted; sign takes the key unencrypted (openssl pkcs8 -topk8 -nocrypt)";
    }
    if (pem.find("-----BEGIN EC PRIVATE KEY-----") != std::string::npos) {
        return "is not PKCS#8; convert it with openssl pkcs8 -topk8 -nocrypt";
    }
    if (pem.find("-----BEGIN PUBLIC KEY-----") != std::string::npos) {
        return "is a public key; sign takes the private one";
    }
    return "not a P-256 private key in PEM";
}

bool ReadPrivateKey(const std::string& pem, PrivateBlob* blob, std::string* error) {
    WipedBlocks blocks;
    if (!DecodePemBlocks(pem.c_str(), kPrivateLabel, &blocks.list) || blocks.list.size() != 1) {
        return Fail(error, NotAPrivateKey(pem));
    }
    return ReadP256PrivateKeyInfo(blocks.list[0].data(), blocks.list[0].size(), blob->secret,
                                  blob->point, error);
}

}  // namespace

bool WriteP256KeyPair(const char* privatePath, const char* publicPath, std::string* error) {
    PrivateBlob blob = {};
    const Wipe wipeBlob(&blob, sizeof blob);
    if (!GenerateKey(&blob)) return Fail(error, "cannot make a P-256 key");
    std::vector<uint8_t> der = P256PrivateKeyInfo(blob.secret, blob.point);
    const Wipe wipeDer(der.data(), der.size());
    std::string pem = EncodePem(kPrivateLabel, der);
    const Wipe wipePem(&pem[0], pem.size());

    UserOnlyAttributes userOnly;
    if (userOnly.Get() == nullptr) return Fail(error, "cannot make a file for its owner alone");
    const std::wstring privateFile = std::filesystem::u8path(privatePath).wstring();
    if (!WriteNewFile(privateFile, pem, userOnly.Get())) {
        return Fail(error, std::string("cannot create ") + privatePath);
    }
    // A private key without its public one would be of no use, and the next
    // keygen could not replace it: both files are made, or neither.
    if (!WriteNewFile(std::filesystem::u8path(publicPath).wstring(),
                      EncodePem("PUBLIC KEY", P256PublicKeyInfo(blob.point)), nullptr)) {
        DeleteFileW(privateFile.c_str());
        return Fail(error, std::string("cannot create ") + publicPath);
    }
    return true;
}

bool SignP256Sha256(const std::string& privatePem, const uint8_t* message, size_t messageLength,
                    uint8_t* signature, std::string* error) {
    PrivateBlob blob = {{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, kP256FieldBytes}, {}, {}};
    const Wipe wipeBlob(&blob, sizeof blob);
    if (!ReadPrivateKey(privatePem, &blob, error)) return false;
    Algorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
    Key key;
    if (ecdsa.Get() == nullptr ||
        !Succeeded(BCryptImportKeyPair(ecdsa.Get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, key.Out(),
                                       reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0))) {
        return Fail(error, "is a P-256 key CNG refuses");
    }
    uint8_t digest[kSha256Bytes];
    ULONG written = 0;
    if (!Sha256(message, messageLength, digest) ||
        !Succeeded(BCryptSignHash(key.Get(), nullptr, digest, kSha256Bytes, signature,
                                  kP256SignatureBytes, &written, 0)) ||
        written != kP256SignatureBytes) {
        return Fail(error, "cannot sign");
    }
    return true;
}
