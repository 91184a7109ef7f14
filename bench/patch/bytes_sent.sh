#!/bin/sh
# What a mirror sends for an upgrade patched from the installed copy, as a
# share of the new file: two builds of our own upgrade.exe and
# upgrade-publish.exe (the shipped i686 `windows` preset, Release), OLD_COMMIT
# and the checkout; a 32 MiB data file with scattered edits and an insertion;
# an unchanged file. The patches are what `upgrade-publish patch` keeps, as a
# publisher makes them; an unchanged file gets none and is not fetched.
#
#   bench/patch/bytes_sent.sh OLD_COMMIT [UPGRADE_PUBLISH]
#
# OLD_COMMIT is built in a git worktree of its own, $TMPDIR/upgrade-bytes-sent-COMMIT,
# kept for the next run (remove it with `git worktree remove --force DIR`).
# UPGRADE_PUBLISH is the Linux tool that makes the patches; by default the
# linux-release build's, else the linux build's.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 OLD_COMMIT [UPGRADE_PUBLISH]" >&2
    exit 2
fi
repo=$(git rev-parse --show-toplevel)
old=$(git -C "$repo" rev-parse --short "$1^{commit}")
publish=${2:-}
for candidate in "$repo/build/linux-release/src/publish/upgrade-publish" \
    "$repo/build/linux/src/publish/upgrade-publish"; do
    if [ -z "$publish" ] && [ -x "$candidate" ]; then publish=$candidate; fi
done
if [ -z "$publish" ]; then
    echo "$0: no upgrade-publish: build it (cmake --build --preset linux-release --target upgrade-publish)" >&2
    exit 2
fi
command -v xdelta3 >/dev/null || { echo "$0: xdelta3 missing: apt-get install xdelta3" >&2; exit 2; }

# The shipped programs of a source tree; a build of other commits may take a while.
build_windows() {
    (cd "$1" && cmake --preset windows >/dev/null &&
        nice -n 10 cmake --build --preset windows --target upgrade upgrade-publish >/dev/null)
}

tree=${TMPDIR:-/tmp}/upgrade-bytes-sent-$old
if [ ! -d "$tree" ]; then git -C "$repo" worktree add --detach "$tree" "$old" >/dev/null; fi
echo "building $old and the checkout with the windows preset ..." >&2
build_windows "$tree"
build_windows "$repo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/old" "$work/new"
# Where a build puts the programs has moved over time: look for them.
for dir in old new; do
    if [ $dir = old ]; then from=$tree; else from=$repo; fi
    for program in upgrade.exe upgrade-publish.exe; do
        cp "$(find "$from/build/windows" -name $program -not -path '*/CMakeFiles/*' | head -1)" "$work/$dir/"
    done
done

# 32 MiB of bytes that do not compress (AES-CTR of zeros, the same every run);
# then 64 edits of 64 bytes spread over it, and 64 KiB of other such bytes
# inserted in its middle.
mib=1048576
openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 0 </dev/zero 2>/dev/null |
    head -c $((32 * mib)) >"$work/old/data.bin"
cp "$work/old/data.bin" "$work/edited"
for i in $(seq 0 63); do
    printf '%064d' "$i" | dd of="$work/edited" bs=1 seek=$((i * mib / 2 + 4099 * i)) conv=notrunc 2>/dev/null
done
{
    head -c $((16 * mib)) "$work/edited"
    openssl enc -aes-128-ctr -nosalt -K 0f0e0d0c0b0a09080706050403020100 -iv 0 </dev/zero 2>/dev/null |
        head -c $((64 * 1024))
    tail -c +$((16 * mib + 1)) "$work/edited"
} >"$work/new/data.bin"
printf 'unchanged\n' >"$work/old/readme.txt"
cp "$work/old/readme.txt" "$work/new/readme.txt"

"$publish" patch "$work/new" "$work/old" >"$work/table"

# One line per file: its size, the patch the upgrader fetches (none when the
# file is unchanged), the share, and the goal.
{
    for file in upgrade.exe upgrade-publish.exe data.bin readme.txt; do
        size=$(wc -c <"$work/new/$file")
        sent=$(awk -v f="$file" '$1 == f && $3 ~ /^[0-9]+$/ { print $3 }' "$work/table")
        if cmp -s "$work/old/$file" "$work/new/$file"; then sent=0; fi
        echo "$file $size ${sent:-whole}"
    done
} | awk -v old="$old" '
    function goal(f) { return f ~ /(\.exe|programs)$/ ? "<= 20 %" : f == "data.bin" ? "<= 2 %" : "0" }
    function row(f, size, sent) {
        share = sent == "whole" ? "100 %" : sprintf("%.1f %%", 100 * sent / size)
        printf "%-22s %10s %10s %9s   %s\n", f, size, sent, share, goal(f)
    }
    BEGIN { printf "%-22s %10s %10s %9s   %s\n", "FILE (from " old ")", "BYTES", "SENT", "OF FILE", "GOAL" }
    { row($1, $2, $3) }
    $1 ~ /\.exe$/ { both += $2; bothSent += ($3 == "whole" ? $2 : $3) }
    END { row("both programs", both, bothSent) }'
