#!/usr/bin/env bash
# Installs the Debian packages a job needs, only those missing.
#   scripts/install-deps.sh demo      build the program and run the demo
#   scripts/install-deps.sh release   build the release archives (scripts/release.sh)
#   scripts/install-deps.sh test      everything the test command uses
set -euo pipefail

build=(cmake ninja-build g++ pkgconf libcurl4-openssl-dev libgtk-3-dev libssl-dev zlib1g-dev)
demo=("${build[@]}" nginx-light openssl xvfb openbox xdotool x11-utils imagemagick fonts-wqy-microhei
      librsvg2-common)
release=("${build[@]}" g++-mingw-w64-i686-posix libz-mingw-w64-dev zip openssl git)
test=("${demo[@]}" googletest libbenchmark-dev clang clang-format libclang-rt-14-dev
      g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wmctrl curl
      g++-multilib lib32z1-dev qemu-user zip unzip xdelta3)

case "${1:-}" in
    demo) wanted=("${demo[@]}") ;;
    release) wanted=("${release[@]}") ;;
    test) wanted=("${test[@]}") ;;
    *) echo "usage: $0 demo|release|test" >&2; exit 2 ;;
esac

# The shipped Windows build is 32-bit: where the kernel runs 32-bit programs,
# the tests run it under wine32; elsewhere they fall back to the 64-bit build.
wants_wine32=false
if [ "$1" = test ] && "$(dirname "$0")/runs-32bit.sh"; then
    wants_wine32=true
    wanted+=(wine32:i386)
fi

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
if $wants_wine32 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
