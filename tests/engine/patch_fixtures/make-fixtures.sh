#!/usr/bin/env bash
# Remakes the files and patches the engine's patch tests serve, with the
# recipe a publisher uses: xdelta3 (Debian's package xdelta3), then gzip.
#   old.txt      the installed copy
#   new.txt      the listed file: old.txt with every hundredth line changed
#   new.patch    old.txt -> new.txt
#   other.patch  old.txt -> another file of the same length: a patch that
#                decodes cleanly into the wrong file
set -euo pipefail
cd "$(dirname "$0")"

make_patch() {  # OLD NEW PATCH
    xdelta3 -e -9 -S none -A= -D -c -s "$1" "$2" | gzip -9n >"$3"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seq 100001 101000 >old.txt
sed 's/00$/xx/' old.txt >new.txt
sed 's/07$/yy/' old.txt >"$work/other"
make_patch old.txt new.txt new.patch
make_patch old.txt "$work/other" other.patch
echo "patches remade"
