#!/bin/sh
# Runs planted_link_test (the arguments: the Wine runner and the program) with
# --planted=DIR, where DIR holds a folder "outside" with two files and two
# installation directories with a link to it on the way, made on the Linux
# side: Wine makes no junction, but shows a link to a directory as a directory
# reparse point, as Windows shows a junction. The links are planted where the
# test needs them, as Wine moves what a link points to, not the link.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/outside" "$dir/app-0/.upgrade-install" "$dir/app-1/.upgrade-install"
printf 'outside' >"$dir/outside/x.dll"
printf 'outside too' >"$dir/outside/y.dll"
ln -s "$dir/outside" "$dir/app-0/.upgrade-install/old"
ln -s "$dir/outside" "$dir/app-1/sub"
"$@" "--planted=Z:$dir"
