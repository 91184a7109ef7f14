// Owners of OpenSSL's objects, freed with the library's own functions.
#pragma once

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

// The free function is part of the type, so a handle can be built from the raw pointer alone.
// unique_ptr calls it only when the pointer is not null.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
    void operator()(T* object) const { Free(object); }
};

using UniqueEvpKey = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using UniqueMdContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using UniqueEcdsaSig = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG, ECDSA_SIG_free>>;
using UniqueBio = std::unique_ptr<BIO, OpenSslFree<BIO, BIO_free_all>>;
