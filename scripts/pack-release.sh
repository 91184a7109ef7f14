#!/usr/bin/env bash
# Packs already built programs into the release archives, the same bytes on
# every run from the same programs and commit:
#   scripts/pack-release.sh WINDOWS_BUILD LINUX_BUILD OUT_DIR
# WINDOWS_BUILD is a Release build of the `windows` preset (the shipped i686
# programs), LINUX_BUILD one of `linux-release`. OUT_DIR receives
#   upgrade-VERSION-windows-x86.zip, upgrade-VERSION-linux-ARCH.tar.gz, SHA256SUMS
# ARCH is the Linux programs' own (x86_64, aarch64), read from the programs;
# they are packed stripped.
# Entry times are the commit's (SOURCE_DATE_EPOCH when set), entries sorted,
# owners root, modes fixed; nothing of the machine, the clock or the umask gets in.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 WINDOWS_BUILD LINUX_BUILD OUT_DIR" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
windows_build=$1
linux_build=$2
out=$3

fail() { echo "pack-release: $*" >&2; exit 1; }

cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

version=$(cached "$windows_build" CMAKE_PROJECT_VERSION)
[ -n "$version" ] || fail "$windows_build is no configured build folder"
[ "$(cached "$linux_build" CMAKE_PROJECT_VERSION)" = "$version" ] ||
    fail "$windows_build and $linux_build are not builds of the same version"
for build in "$windows_build" "$linux_build"; do
    [ "$(cached "$build" CMAKE_BUILD_TYPE)" = Release ] || fail "$build is not a Release build"
done

windows_programs=("$windows_build/src/app/win32/upgrade.exe"
    "$windows_build/src/publish/upgrade-publish.exe")
linux_programs=("$linux_build/src/app/gtk/upgrade" "$linux_build/src/publish/upgrade-publish")
for program in "${windows_programs[@]}" "${linux_programs[@]}"; do
    [ -f "$program" ] || fail "$program is not built"
done
# What is shipped passes the shipped-executable checks, whoever built it.
objdump=$(cached "$windows_build" CMAKE_OBJDUMP)
for program in "${windows_programs[@]}"; do
    [[ $("$objdump" -f "$program") == *"file format pei-i386"* ]] ||
        fail "$program is not a 32-bit Windows program: pack the windows preset's build"
done
cmake -DOBJDUMP="$objdump" -DEXE="${windows_programs[0]}" \
    -P "$source_dir/tests/exe/check_executable.cmake" >/dev/null
cmake -DOBJDUMP="$objdump" -DEXE="${windows_programs[1]}" -DCONSOLE=ON \
    -P "$source_dir/tests/exe/check_executable.cmake" >/dev/null

# The archive is named for the machine the programs run on, not the one that packs them.
linux_objdump=$(cached "$linux_build" CMAKE_OBJDUMP)
linux_strip=$(cached "$linux_build" CMAKE_STRIP)
linux_arch=""
for program in "${linux_programs[@]}"; do
    case $("$linux_objdump" -f "$program") in
        *"file format elf64-x86-64"*) arch=x86_64 ;;
        *"file format elf64-littleaarch64"*) arch=aarch64 ;;
        *) fail "$program is no Linux program of a machine the archive can be named for" ;;
    esac
    [ -z "$linux_arch" ] || [ "$arch" = "$linux_arch" ] ||
        fail "the Linux programs are built for different machines"
    linux_arch=$arch
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
        fail "not a git checkout: set SOURCE_DATE_EPOCH to the sources' time"
fi
# The README's images go with it, so that no picture in it is missing.
mapfile -t images < <(grep -o '!\[[^]]*\]([^)]*)' "$source_dir/README.md" | sed 's/.*(\(.*\))$/\1/')
docs=(README.md LICENSE docs/update-ini.md docs/publishing.md "${images[@]}")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# stage_folder NAME STRIP PROGRAM...: the folder NAME with the programs
# (stripped by STRIP unless it is empty), their SHA256SUMS and the docs, every
# entry with the fixed time and mode.
stage_folder() {
    local folder=$stage/$1 strip=$2 program doc
    shift 2
    mkdir -p "$folder/docs"
    for program in "$@"; do
        cp "$program" "$folder/"
        [ -z "$strip" ] || "$strip" --strip-all "$folder/$(basename "$program")"
        chmod 0755 "$folder/$(basename "$program")"
    done
    (cd "$folder" && for program in "$@"; do basename "$program"; done |
        LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
    for doc in "${docs[@]}"; do
        cp "$source_dir/$doc" "$folder/$doc"
        chmod 0644 "$folder/$doc"
    done
    chmod 0644 "$folder/SHA256SUMS"
    chmod 0755 "$folder" "$folder/docs"
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Files only, sorted bytewise; the folders come with the paths.
sorted_files() { (cd "$stage" && find "$1" -type f | LC_ALL=C sort); }

windows_name=upgrade-$version-windows-x86
linux_name=upgrade-$version-linux-$linux_arch
# The Windows programs are linked without symbols already.
stage_folder "$windows_name" "" "${windows_programs[@]}"
stage_folder "$linux_name" "$linux_strip" "${linux_programs[@]}"

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/$windows_name.zip" "$out/$linux_name.tar.gz" "$out/SHA256SUMS"
# zip stores local time: in UTC it is the same everywhere. -X leaves out the
# owner and the extra time fields, -D the folder entries.
sorted_files "$windows_name" | (cd "$stage" && TZ=UTC zip -X -D -9 -q "$out/$windows_name.zip" -@)
(cd "$stage" && tar --create --format=ustar --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner "$linux_name" | gzip -9 -n >"$out/$linux_name.tar.gz")
(cd "$out" && sha256sum "$windows_name.zip" "$linux_name.tar.gz" >SHA256SUMS)
echo "$out: $windows_name.zip, $linux_name.tar.gz, SHA256SUMS"
