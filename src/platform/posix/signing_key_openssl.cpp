/*
 * Makes P-256 key pairs as PEM files and signs messages with such a private key. WriteP256KeyPair
 * removes what it has created when a later step fails. SignP256Sha256 has OpenSSL produce a DER
 * signature and unpacks it into r followed by s, each kP256CoordinateBytes long, so the caller's
 * buffer must hold twice that.
 */
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/posix/openssl_handles.h"
#include "platform/signature_verifier.h"
#include "platform/signing_key.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Created afresh with `mode`, so a private key is never readable by others,
// not even for a moment, and never lands on a file that already exists.
UniqueFile CreateNewFile(const char* path, mode_t mode) {
    // O_EXCL makes the open fail if the path exists, which also means that the unlinks in
    // WriteP256KeyPair only follow a file created by that call.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    UniqueFile file(fdopen(fd, "w"));
    // fdopen takes over the descriptor only when it succeeds.
    if (!file) close(fd);
    return file;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

}  // namespace

bool WriteP256KeyPair(const char* privatePath, const char* publicPath, std::string* error) {
    UniqueEvpKey key(EVP_EC_gen("P-256"));
    if (!key) return Fail(error, "cannot make a P-256 key");
    UniqueFile privateFile = CreateNewFile(privatePath, 0600);
    if (!privateFile) return Fail(error, std::string("cannot create ") + privatePath);
    // Buffered data may first fail to reach the file at fclose, so its result counts too.
    // release() keeps the deleter from closing the stream a second time; if the PEM write fails,
    // fclose is skipped and the deleter closes it.
    if (PEM_write_PrivateKey(privateFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        std::fclose(privateFile.release()) != 0) {
        unlink(privatePath);
        return Fail(error, std::string("cannot write ") + privatePath);
    }
    // A private key without its public one would be of no use, and the next
    // keygen could not replace it: both files are made, or neither.
    UniqueFile publicFile = CreateNewFile(publicPath, 0644);
    if (!publicFile) {
        unlink(privatePath);
        return Fail(error, std::string("cannot create ") + publicPath);
    }
    if (PEM_write_PUBKEY(publicFile.get(), key.get()) != 1 ||
        std::fclose(publicFile.release()) != 0) {
        unlink(publicPath);
        unlink(privatePath);
        return Fail(error, std::string("cannot write ") + publicPath);
    }
    return true;
}

bool SignP256Sha256(const std::string& privatePem, const uint8_t* message, size_t messageLength,
                    uint8_t* signature, std::string* error) {
    // The BIO reads straight from the string's memory without copying it, so `privatePem` must
    // stay unchanged while the BIO is in use.
    UniqueBio bio(BIO_new_mem_buf(privatePem.data(), int(privatePem.size())));
    UniqueEvpKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    char group[32] = {};
    if (!key || !EVP_PKEY_is_a(key.get(), "EC") ||
        EVP_PKEY_get_group_name(key.get(), group, sizeof group, nullptr) != 1 ||
        std::string(group) != "prime256v1") {
        return Fail(error, "not a P-256 private key in PEM");
    }
    UniqueMdContext context(EVP_MD_CTX_new());
    size_t derLength = 0;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &derLength, message, messageLength) != 1) {
        return Fail(error, "cannot sign");
    }
    std::vector<unsigned char> der(derLength);
    // DER signatures vary in length, so derLength is now set to the real one, and the parsing
    // below uses it instead of der.size().
    if (EVP_DigestSign(context.get(), der.data(), &derLength, message, messageLength) != 1) {
        return Fail(error, "cannot sign");
    }
    const unsigned char* cursor = der.data();
    UniqueEcdsaSig sig(d2i_ECDSA_SIG(nullptr, &cursor, long(derLength)));
    // Pads with zero bytes on the left, as r or s can be a shorter number: a 31-byte r gets one
    // leading zero and s still starts at its fixed place.
    if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), signature, kP256CoordinateBytes) < 0 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), signature + kP256CoordinateBytes,
                     kP256CoordinateBytes) < 0) {
        return Fail(error, "cannot sign");
    }
    return true;
}
