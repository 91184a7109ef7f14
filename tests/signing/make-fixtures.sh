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
