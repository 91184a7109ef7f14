#!/usr/bin/env bash
# The Windows tool's keys and signatures, read by openssl (the Linux tool's
# library) on this machine: cng_keys_openssl.sh WINE UPGRADE-PUBLISH.EXE FIXTURES
# Wine's exit code proves nothing, so every step is judged by what openssl
# finds in the files the tool wrote.
set -euo pipefail
wine=$1
exe=$2
fixtures=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

list='a.txt,6,9f9f90dbe3e5ee1218c86b8839db1995'
printf 'upgrade-instructions-v1\n%s\n%s' "$list" go.sh > message.bin

# verify SIGN-FILE PUBLIC-KEY: the printed r then s, as openssl's DER signature.
verify() {
    local sign
    sign=$(tr -d '\r\n' < "$1")
    if [ ${#sign} -ne 128 ]; then
        echo "cng_keys_openssl: no signature in $1: '$sign'"
        exit 1
    fi
    printf 'asn1=SEQUENCE:sig\n[sig]\nr=INTEGER:0x%s\ns=INTEGER:0x%s\n' "${sign:0:64}" \
        "${sign:64}" > signature.cnf
    openssl asn1parse -genconf signature.cnf -noout -out signature.der
    openssl dgst -sha256 -verify "$2" -signature signature.der message.bin
}

"$wine" "$exe" keygen private.pem public.pem
openssl pkey -in private.pem -check -noout
openssl pkey -in private.pem -pubout | cmp - public.pem

# Wine maps the private key's one access entry onto the Unix owner and group:
# others get nothing, while the public key stays readable by all.
private_mode=$(stat -c %a private.pem)
public_mode=$(stat -c %a public.pem)
if [ $((8#$private_mode & 7)) -ne 0 ] || [ $((8#$public_mode & 4)) -eq 0 ]; then
    echo "cng_keys_openssl: private.pem is $private_mode, public.pem $public_mode"
    exit 1
fi

"$wine" "$exe" sign --key private.pem --list "$list" --load go.sh > made.txt
verify made.txt public.pem
"$wine" "$exe" sign --key "Z:$fixtures/key_a.pem" --list "$list" --load go.sh > key_a.txt
verify key_a.txt "$fixtures/key_a.pub.pem"
echo "cng_keys_openssl: openssl takes the keys and signatures"
