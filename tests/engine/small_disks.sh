#!/bin/sh
# Runs small_disk_test: small_disks.sh DRIVE RUNNER... PROGRAM, where DRIVE is
# what the program puts before a path of this machine ("Z:" under Wine, "-"
# for nothing). The test gets --small-disks=DIR, where DIR holds two tmpfs
# disks: "roomy" of 6 MiB and "tight" of 3 MiB. Mounting needs root; without
# it the test runs without the flag and says that it skips.
set -eu
drive=$1
shift
[ "$drive" = "-" ] && drive=
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
dir=$(mktemp -d)
cleanup() {
    umount -l "$dir/roomy" 2>/dev/null || true
    umount -l "$dir/tight" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/roomy" "$dir/tight"
mount -t tmpfs -o size=6m tmpfs "$dir/roomy"
mount -t tmpfs -o size=3m tmpfs "$dir/tight"
"$@" "--small-disks=$drive$dir"
