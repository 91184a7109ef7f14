#!/usr/bin/env bash
# Runs one Windows test program under Wine: scripts/wine-test.sh WINE PROGRAM [ARGS...]
# Wine exits 0 even when it could not start the program at all, so its exit code
# proves nothing: the test passes only when the program exited 0 and printed
# GoogleTest's success line, with no failure line.
set -uo pipefail
wine=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# Into a file, not a pipe: the Wine services the program's start brings up
# inherit its output and live on after it, and a reader of a pipe would wait
# for them to end.
"$wine" "$@" >"$output" 2>&1
status=$?
cat "$output"

if [ "$status" -ne 0 ]; then
    echo "wine-test: the program exited with $status"
    exit 1
fi
if ! grep -q '^\[  PASSED  \]' "$output" || grep -q '^\[  FAILED  \]' "$output"; then
    echo "wine-test: no success line from the program: it did not run, or did not pass"
    exit 1
fi
