#!/usr/bin/env bash
# The release archives' packing, on the programs the test command built
# (build/windows, build/linux-release): two runs, apart in umask and time zone,
# give the same bytes; every entry has the commit's time and, in the tar, owner
# 0/0; SHA256SUMS verifies, outside and inside; each archive holds exactly what
# the README lists, and every link of its documents finds its file; the Linux
# archive is named for this machine, its programs are stripped and need no
# glibc newer than the README names. The full rebuild from two clones is
# scripts/release.sh --verify.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "release archive: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 022 && TZ=UTC0 scripts/pack-release.sh build/windows build/linux-release "$work/first")
(umask 077 && TZ=CST-8 scripts/pack-release.sh build/windows build/linux-release "$work/second")

for file in "$work"/first/*; do
    cmp "$file" "$work/second/${file##*/}" || fail "${file##*/} differs between two runs"
done
(cd "$work/first" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"

version=$(build/linux-release/src/publish/upgrade-publish --version | sed 's/^upgrade-publish //')
windows=upgrade-$version-windows-x86
linux=upgrade-$version-linux-$(uname -m)
[ "$(cd "$work/first" && ls)" = "SHA256SUMS
$linux.tar.gz
$windows.zip" ] || fail "dist holds other files than the two archives of $version and SHA256SUMS"

# expect_entries ARCHIVE_FOLDER LISTED PROGRAM...: LISTED, sorted, is exactly
# the programs, their SHA256SUMS and the docs under ARCHIVE_FOLDER.
expect_entries() {
    local folder=$1 listed=$2 expected
    shift 2
    expected=$(printf "$folder/%s\n" "$@" SHA256SUMS README.md LICENSE docs/update-ini.md \
        docs/publishing.md docs/window-downloading.png docs/window-failover.png \
        docs/window-success.png docs/windows-exit-question.png | LC_ALL=C sort)
    [ "$(LC_ALL=C sort <<<"$listed")" = "$expected" ] ||
        fail "$folder holds
$listed
instead of
$expected"
}
expect_entries "$windows" "$(unzip -Z1 "$work/first/$windows.zip")" upgrade.exe upgrade-publish.exe
expect_entries "$linux" "$(tar -tzf "$work/first/$linux.tar.gz" | grep -v '/$')" upgrade \
    upgrade-publish

# zip keeps times to two seconds: compared to the minute.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
zip_time=$(TZ=UTC0 date -d "@$epoch" +%Y%m%d.%H%M)
tar_time=$(TZ=UTC0 date -d "@$epoch" '+%Y-%m-%d %H:%M')
! TZ=UTC0 zipinfo -T "$work/first/$windows.zip" | grep '^-' | grep -v " ${zip_time}[0-9][0-9] " ||
    fail "zip entries without the commit's time ($zip_time)"
! tar -tvzf "$work/first/$linux.tar.gz" --utc | grep -v " 0/0 .* $tar_time " ||
    fail "tar entries without owner 0/0 or the commit's time ($tar_time)"

mkdir "$work/unpacked"
unzip -q "$work/first/$windows.zip" -d "$work/unpacked"
tar -xzf "$work/first/$linux.tar.gz" -C "$work/unpacked"
for folder in "$windows" "$linux"; do
    (cd "$work/unpacked/$folder" && sha256sum --check --quiet SHA256SUMS) ||
        fail "$folder/SHA256SUMS does not verify"
done
cmp "$work/unpacked/$windows/upgrade.exe" build/windows/src/app/win32/upgrade.exe ||
    fail "the zip's upgrade.exe is not the shipped i686 program"

# Every link and image of a shipped document that names no address finds its file.
for folder in "$windows" "$linux"; do
    while IFS= read -r doc; do
        for target in $(grep -o '](\([^)#:]*\))' "$work/unpacked/$folder/$doc" | sed 's/^](\(.*\))$/\1/'); do
            [ -e "$work/unpacked/$folder/$(dirname "$doc")/$target" ] ||
                fail "$folder/$doc links to $target, which the archive lacks"
        done
    done < <(cd "$work/unpacked/$folder" && find . -name '*.md')
done

glibc=$(sed -n 's/.*need glibc \([0-9][0-9.]*\) or later.*/\1/p' README.md)
[ -n "$glibc" ] || fail "the README names no oldest glibc"
for program in upgrade upgrade-publish; do
    packed=$work/unpacked/$linux/$program
    ! readelf -S "$packed" | grep -q '\.symtab' || fail "$linux/$program is not stripped"
    needed=$(objdump -T "$packed" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -1)
    [ "$needed" = "$glibc" ] ||
        fail "$linux/$program needs glibc $needed, the README names $glibc"
done
echo "release archive: packed twice alike, checksums and contents right ($windows.zip, $linux.tar.gz)"
