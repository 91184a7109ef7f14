#!/usr/bin/env bash
# Makes the signing tests' fixtures: three test-only key pairs and the
# signatures the verifier tests check, each made with openssl by the recipe
# of docs/publishing.md. Keys are kept when present; run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"

for name in key_a key_a2 key_b; do
    [ -f $name.pem ] || openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $name.pem
    openssl pkey -in $name.pem -pubout -out $name.pub.pem
done
# The keys a test build trusts: A, and A2 as the key a publisher rotates to.
cat key_a.pub.pem key_a2.pub.pem > trusted.pem

# Key A in the other spellings openssl reads, for the Windows tool's reader:
# with the curve named again inside, without its public point, encrypted
# (passphrase "test"); and keys on another curve and of another kind.
der_hex() { openssl pkcs8 -topk8 -nocrypt -in key_a.pem -outform DER | xxd -p -c 256; }
secret=$(der_hex | cut -c 73-136)
point=$(der_hex | cut -c 147-276)
cat > with_curve.cnf <<EOT
asn1=SEQUENCE:info
[info]
version=INTEGER:0
algorithm=SEQUENCE:algorithm
key=OCTWRAP,SEQUENCE:ec
[algorithm]
type=OID:id-ecPublicKey
curve=OID:prime256v1
[ec]
version=INTEGER:1
secret=FORMAT:HEX,OCTETSTRING:$secret
curve=EXPLICIT:0,OID:prime256v1
point=EXPLICIT:1,FORMAT:HEX,BITSTRING:$point
EOT
openssl asn1parse -genconf with_curve.cnf -noout -out with_curve.der
openssl pkey -inform DER -in with_curve.der -outform DER | cmp - <(openssl pkey -in key_a.pem -outform DER)
{
    echo '-----BEGIN PRIVATE KEY-----'
    base64 -w 64 with_curve.der
    echo '-----END PRIVATE KEY-----'
} > key_a_with_curve.pem
rm -f with_curve.cnf with_curve.der
openssl ec -in key_a.pem -no_public 2> /dev/null | openssl pkcs8 -topk8 -nocrypt -out key_a_no_public.pem
[ -f key_a_encrypted.pem ] || openssl pkcs8 -topk8 -in key_a.pem -passout pass:test -out key_a_encrypted.pem
[ -f key_p384.pem ] || openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out key_p384.pem
[ -f key_ed25519.pem ] || openssl genpkey -algorithm ed25519 -out key_ed25519.pem
# Public keys a build must refuse to compile in: another curve, another kind.
openssl pkey -in key_p384.pem -pubout -out key_p384.pub.pem
[ -f key_rsa.pub.pem ] ||
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 | openssl pkey -pubout -out key_rsa.pub.pem

# The documented recipe: sign the message, then turn openssl's DER into r then s.
sign() {  # sign KEY LIST LOAD
    printf 'upgrade-instructions-v1\n%s\n%s' "$2" "$3" > message.tmp
    openssl dgst -sha256 -sign "$1" -out signature.tmp message.tmp
    openssl asn1parse -inform DER -in signature.tmp |
        awk -F: '/INTEGER/ { v = $NF; sub(/^0+/, "", v); printf "%64s", tolower(v) }' | tr ' ' 0
    rm -f message.tmp signature.tmp
}

# A list with a code page 936 name ("中文.txt") signs its bytes as they are.
list=$(printf 'app.exe,5,5d41402abc4b2a76b9719d911017c592|\xd6\xd0\xce\xc4.txt,3,acbd18db4cc2f85cedef654fccc4a4d8')
no_md5_list=$(printf 'app.exe,5,5d41402abc4b2a76b9719d911017c592|\xd6\xd0\xce\xc4.txt,3,')
load=app.exe
# A C string of the bytes: those outside ASCII escaped, the string split after
# an escape so that the next character is not read as part of it.
c_bytes() {
    printf '%s' "$1" | od -An -tu1 -v | tr -s ' ' '\n' | awk 'NF {
        if ($1 >= 128) { printf "\\x%02x", $1; escaped = 1 }
        else { if (escaped) printf "\" \""; printf "%c", $1; escaped = 0 } }'
}

cat > signed_fixtures.h <<EOT
// Made by tests/signing/make-fixtures.sh with openssl; do not edit.
#pragma once

namespace fixture {

constexpr char kList[] = "$(c_bytes "$list")";
constexpr char kNoMd5List[] = "$(c_bytes "$no_md5_list")";
constexpr char kLoad[] = "$load";
constexpr char kSignByA[] = "$(sign key_a.pem "$list" "$load")";
constexpr char kSignByA2[] = "$(sign key_a2.pem "$list" "$load")";
constexpr char kSignByB[] = "$(sign key_b.pem "$list" "$load")";
constexpr char kNoMd5SignByA[] = "$(sign key_a.pem "$no_md5_list" "$load")";

}  // namespace fixture
EOT
clang-format -i signed_fixtures.h
