/*
 * Reads and writes P-256 keys as DER. Reading goes through Der, a cursor over the caller's bytes:
 * each Take checks one element, moves past it and hands back its content as another Der, and Empty
 * then proves that nothing follows. Writing appends constant headers and the raw key bytes, with
 * lengths worked out in advance because every field has a fixed size. Both key forms share the
 * helpers for the algorithm and the point.
 */
#include "platform/win32/p256_der.h"

#include <cstring>

namespace {

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kParametersTag = 0xa0;
constexpr uint8_t kPublicKeyTag = 0xa1;

constexpr uint8_t kUnusedBitsNone = 0x00;
constexpr uint8_t kUncompressed = 0x04;
constexpr uint8_t kEcPublicKeyOid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
constexpr uint8_t kP256Oid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
constexpr uint8_t kPointBits[] = {kUnusedBitsNone, kUncompressed};
// The whole of the PKCS#8 form written here: 0x87 bytes after its own tag and length.
constexpr size_t kPrivateKeyInfoBytes = 3 + 0x87;

// Walks DER elements; a length must be in its shortest form, and a key's
// elements are all shorter than 256 bytes.
class Der {
  public:
    Der() = default;
    Der(const uint8_t* data, size_t size) : m_data(data), m_end(data + size) {}

    bool Empty() const { return m_data == m_end; }
    bool Next(uint8_t tag) const { return !Empty() && *m_data == tag; }
    size_t Size() const { return size_t(m_end - m_data); }
    const uint8_t* Data() const { return m_data; }
    bool Is(const uint8_t* bytes, size_t size) const {
        return Size() == size && std::memcmp(m_data, bytes, size) == 0;
    }

    // Takes the next element, which must have `tag`; *content is what it holds.
    bool Take(uint8_t tag, Der* content) {
        // The tag and at least one length byte must be present. Until every check passes, neither
        // the cursor nor *content changes.
        if (!Next(tag) || Size() < 2) return false;
        const uint8_t* p = m_data + 1;
        size_t length = *p++;
        // 0x81 puts the length in the next byte, which must be 0x80 or more since smaller values
        // have a shorter form: 0x81 0x87 gives 135, while 0x81 0x13 is refused.
        if (length == 0x81) {
            if (p == m_end || *p < 0x80) return false;
            length = *p++;
        } else if (length > 0x81) {
            return false;
        }
        // Compared with the bytes left before p + length is formed, so no pointer goes past m_end.
        if (size_t(m_end - p) < length) return false;
        *content = Der(p, length);
        m_data = p + length;
        return true;
    }

  private:
    const uint8_t* m_data = nullptr;
    const uint8_t* m_end = nullptr;
};

constexpr char kMalformed[] = "is not a well-formed unencrypted PKCS#8 private key";

bool Fail(std::string* error, const char* text) {
    *error = text;
    return false;
}

bool TakeInteger(Der* der, uint8_t value) {
    Der content;
    return der->Take(kInteger, &content) && content.Is(&value, 1);
}

// An OBJECT IDENTIFIER naming the curve P-256, with nothing after it.
bool HoldsOnlyP256Oid(Der der) {
    Der oid;
    return der.Take(kObjectId, &oid) && oid.Is(kP256Oid, sizeof kP256Oid) && der.Empty();
}

// A bit string of an uncompressed point, with nothing after it.
bool HoldsOnlyPoint(Der der, uint8_t* point) {
    Der bits;
    if (!der.Take(kBitString, &bits) || !der.Empty() ||
        bits.Size() != sizeof kPointBits + kP256PointBytes ||
        std::memcmp(bits.Data(), kPointBits, sizeof kPointBits) != 0) {
        return false;
    }
    std::memcpy(point, bits.Data() + sizeof kPointBits, kP256PointBytes);
    return true;
}

// AlgorithmIdentifier {id-ecPublicKey, prime256v1}, the same in both key forms.
void AppendAlgorithm(std::vector<uint8_t>* der) {
    // 0x13 is the 19 bytes that follow: 2 + 7 for the key type's identifier and 2 + 8 for the
    // curve's.
    der->insert(der->end(), {kSequence, 0x13, kObjectId, sizeof kEcPublicKeyOid});
    der->insert(der->end(), std::begin(kEcPublicKeyOid), std::end(kEcPublicKeyOid));
    der->insert(der->end(), {kObjectId, sizeof kP256Oid});
    der->insert(der->end(), std::begin(kP256Oid), std::end(kP256Oid));
}

void AppendPoint(const uint8_t* point, std::vector<uint8_t>* der) {
    // The content is 66 bytes: the unused-bits count, the uncompressed mark and 64 bytes of X and
    // Y.
    der->insert(der->end(), {kBitString, sizeof kPointBits + kP256PointBytes});
    der->insert(der->end(), std::begin(kPointBits), std::end(kPointBits));
    der->insert(der->end(), point, point + kP256PointBytes);
}

bool ReadAlgorithm(Der algorithm, std::string* error) {
    Der type;
    if (!algorithm.Take(kObjectId, &type)) return Fail(error, kMalformed);
    if (!type.Is(kEcPublicKeyOid, sizeof kEcPublicKeyOid)) return Fail(error, "is not an EC key");
    if (!HoldsOnlyP256Oid(algorithm)) return Fail(error, "is not a key on the curve P-256");
    return true;
}

// ECPrivateKey {1, d, [0] curve OPTIONAL, [1] point}.
bool ReadEcPrivateKey(Der key, uint8_t* secret, uint8_t* point, std::string* error) {
    Der d, parameters, publicKey;
    if (!TakeInteger(&key, 1) || !key.Take(kOctetString, &d) || d.Size() != kP256FieldBytes) {
        return Fail(error, kMalformed);
    }
    // The curve may be absent here, since ReadAlgorithm has already required P-256 outside; if it
    // is named again, it must agree.
    if (key.Next(kParametersTag) &&
        (!key.Take(kParametersTag, &parameters) || !HoldsOnlyP256Oid(parameters))) {
        return Fail(error, "is not a key on the curve P-256");
    }
    if (key.Empty()) {
        return Fail(error,
                    "holds no public key, which CNG needs: make the key with openssl genpkey");
    }
    if (!key.Take(kPublicKeyTag, &publicKey) || !key.Empty() || !HoldsOnlyPoint(publicKey, point)) {
        return Fail(error, kMalformed);
    }
    // Copied only once every check has passed. HoldsOnlyPoint, the last of them, also writes only
    // on success, so a failure leaves both outputs untouched.
    std::memcpy(secret, d.Data(), kP256FieldBytes);
    return true;
}

}  // namespace

bool ReadP256PublicKeyInfo(const uint8_t* der, size_t length, uint8_t* point) {
    Der file(der, length), info, algorithm;
    std::string error;
    // Each step relies on the cursor left by the one before: after the algorithm is taken, `info`
    // holds just the bit string. The reason in `error` is dropped, as the caller gets only true or
    // false.
    return file.Take(kSequence, &info) && file.Empty() && info.Take(kSequence, &algorithm) &&
           ReadAlgorithm(algorithm, &error) && HoldsOnlyPoint(info, point);
}

std::vector<uint8_t> P256PublicKeyInfo(const uint8_t* point) {
    // 0x59 is 89: 21 bytes of algorithm and 68 of bit string, headers included.
    std::vector<uint8_t> der = {kSequence, 0x59};
    AppendAlgorithm(&der);
    AppendPoint(point, &der);
    return der;
}

// Sized once, so that no copy of the secret is left behind by growth.
std::vector<uint8_t> P256PrivateKeyInfo(const uint8_t* secret, const uint8_t* point) {
    std::vector<uint8_t> der;
    der.reserve(kPrivateKeyInfoBytes);
    // 0x87 is 135, too long for a one-byte length and so preceded by 0x81: 3 bytes of version, 21
    // of algorithm and 111 of octet string.
    der.insert(der.end(), {kSequence, 0x81, 0x87, kInteger, 1, 0});
    AppendAlgorithm(&der);
    // 0x6d is 109, the inner sequence with its 2-byte header. 0x6b is 107: 3 for the version, 34
    // for the secret and 70 for the tagged point.
    der.insert(der.end(), {kOctetString, 0x6d, kSequence, 0x6b, kInteger, 1, 1, kOctetString,
                           kP256FieldBytes});
    der.insert(der.end(), secret, secret + kP256FieldBytes);
    // 0x44 is 68, the whole bit string that AppendPoint adds.
    der.insert(der.end(), {kPublicKeyTag, 0x44});
    AppendPoint(point, &der);
    return der;
}

bool ReadP256PrivateKeyInfo(const uint8_t* der, size_t length, uint8_t* secret, uint8_t* point,
                            std::string* error) {
    Der file(der, length), info, algorithm, octets, key;
    if (!file.Take(kSequence, &info) || !file.Empty() || !TakeInteger(&info, 0) ||
        !info.Take(kSequence, &algorithm)) {
        return Fail(error, kMalformed);
    }
    if (!ReadAlgorithm(algorithm, error)) return false;
    // The octet string wraps a complete ECPrivateKey, opened here in turn. Nothing may follow at
    // either level, so a key with PKCS#8 attributes is refused.
    if (!info.Take(kOctetString, &octets) || !info.Empty() || !octets.Take(kSequence, &key) ||
        !octets.Empty()) {
        return Fail(error, kMalformed);
    }
    return ReadEcPrivateKey(key, secret, point, error);
}
