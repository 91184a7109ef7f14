#!/usr/bin/env bash
# The release archives: installs what is missing, builds the shipped programs
# in a clean build folder (build/release/) and packs them into dist/ (see
# scripts/pack-release.sh and the README's "Release archives").
#   scripts/release.sh [--key KEY.pem]   with --key, also dist/SHA256SUMS.sig
#   scripts/release.sh --verify          build the committed HEAD twice, in two
#                                        fresh clones at different paths, and compare
set -euo pipefail

usage() { echo "usage: $0 [--key KEY.pem] | --verify" >&2; exit 2; }

key=""
verify=false
while [ $# -gt 0 ]; do
    case "$1" in
        --key) [ $# -ge 2 ] || usage; key=$2; shift 2 ;;
        --verify) verify=true; shift ;;
        *) usage ;;
    esac
done
# A signature is new on every run (ECDSA): there is nothing to compare.
$verify && [ -n "$key" ] && usage
# The key as named from where the command was given.
case "$key" in "" | /*) ;; *) key=$PWD/$key ;; esac
cd "$(dirname "$0")/.."

# build_clone DIR UMASK TZ: a fresh clone of `commit` in DIR, released there.
build_clone() {
    (
        umask "$2"
        export TZ=$3
        git clone -q --no-checkout . "$1"
        git -C "$1" checkout -q --detach "$commit"
        echo "=== $commit in $1 (umask $2, TZ $3)"
        "$1/scripts/release.sh"
    )
}

# Two builds of HEAD, apart in path, time, time zone and umask: every file of
# their dist/ must be the same.
verify_twice() {
    local started work first second file rc=0
    started=$(date +%s)
    commit=$(git rev-parse HEAD)
    [ -z "$(git status --porcelain --untracked-files=no)" ] ||
        echo "release: uncommitted changes are not verified, only commit $commit" >&2
    work=$(mktemp -d)
    first=$work/a/upgrade
    second=$work/second-build/upgrade
    build_clone "$first" 022 UTC0 || return 1
    build_clone "$second" 027 CST-8 || return 1
    if ! diff <(ls "$first/dist") <(ls "$second/dist"); then
        echo "release: the two builds wrote different files into dist/" >&2
        rc=1
    fi
    for file in "$first"/dist/*; do
        if cmp -s "$file" "$second/dist/${file##*/}"; then
            echo "identical: ${file##*/}"
        else
            echo "DIFFERENT: ${file##*/}"
            rc=1
        fi
    done
    local seconds=$(($(date +%s) - started))
    local took="$((seconds / 60)) min $((seconds % 60)) s"
    if [ $rc -eq 0 ]; then
        echo "release: $commit built twice, identical archives ($took)"
        rm -rf "$work"
    else
        echo "release: $commit built twice, the archives differ ($took); both kept in $work" >&2
    fi
    return $rc
}

if $verify; then
    verify_twice
    exit
fi

if [ -n "$key" ]; then
    grep -q 'PRIVATE KEY' "$key" 2>/dev/null || { echo "release: $key is no PEM private key" >&2; exit 2; }
fi
[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] ||
    echo "release: uncommitted changes go into dist/, which no clone of HEAD rebuilds" >&2
scripts/install-deps.sh release

rm -rf build/release dist
cmake --preset windows -B build/release/windows -DUPGRADE_TESTS=OFF >/dev/null
cmake --build build/release/windows --target upgrade upgrade-publish
cmake --preset linux-release -B build/release/linux -DUPGRADE_TESTS=OFF -DUPGRADE_BENCH=OFF >/dev/null
cmake --build build/release/linux --target upgrade upgrade-publish
scripts/pack-release.sh build/release/windows build/release/linux dist

if [ -n "$key" ]; then
    # ECDSA with SHA-256 over the file, DER as openssl writes it: the README
    # gives the command that checks it.
    openssl dgst -sha256 -sign "$key" -out dist/SHA256SUMS.sig dist/SHA256SUMS
    echo "signed: dist/SHA256SUMS.sig"
fi
