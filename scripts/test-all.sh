#!/usr/bin/env bash
# Every test: installs what is missing, builds each preset, and runs
#   - the unit, integration and end-to-end tests natively,
#   - the unit and integration tests again under ASan+UBSan, the threaded ones under TSan,
#   - the portable core's unit tests as 32-bit x86 code built as the shipped build is,
#   - the unit tests cross-built for Windows under Wine (the shipped 32-bit build is built too),
#   - each fuzz target for a bounded time,
#   - a Release build of the programs and the benchmarks (built, not run: see bench/),
#   - the release archives packed twice from the Release and shipped Windows programs:
#     the same bytes, checksums that verify, the listed contents,
#   - a clang-format check, and a check that every include points down.
set -uo pipefail
cd "$(dirname "$0")/.."

# Every step's time, wall clock and processor, printed at the end: where the
# test command's time goes.
step_times=()
failed=0
failures=()
TIMEFORMAT='%0R %0U %0S'
# timed FILE COMMAND...: runs COMMAND with its time written into FILE.
timed() {
    local file=$1
    shift
    { time "$@" 2>&3; } 3>&2 2>"$file"
}
# record NAME STATUS TIME-FILE
record() {
    local real user sys
    read -r real user sys <"$3"
    rm -f "$3"
    step_times+=("$(printf '%6s s %6s s  %s' "$real" $((user + sys)) "$1")")
    [ "$2" -ne 0 ] || return 0
    failed=$((failed + 1))
    failures+=("$1")
    echo "=== $1 FAILED"
}

timing=$(mktemp)
timed "$timing" scripts/install-deps.sh test || exit 1
record install-deps 0 "$timing"

fuzz_seconds=${FUZZ_SECONDS:-20}
# Every server the tests talk to is on loopback: keep a configured proxy out of it.
export no_proxy=127.0.0.1,localhost${no_proxy:+,$no_proxy}
export NO_PROXY=$no_proxy

step() {
    local name=$1 timing
    shift
    echo "=== $name"
    timing=$(mktemp)
    timed "$timing" "$@"
    record "$name" $? "$timing"
}

# A step run beside the ones that follow it, which mostly wait (on pacing, a
# window, the wineserver): it takes the processor only when they leave it
# idle. Its output is held, then shown and counted by collect_beside.
beside=()
step_beside() {
    local name=$1 log
    shift
    log=$(mktemp)
    (
        renice -n 19 -p "$BASHPID" >/dev/null
        timed "$log.time" "$@" >"$log" 2>&1
        echo $? >"$log.rc"
    ) &
    beside+=("$name" "$log")
}

collect_beside() {
    wait
    local i log
    for ((i = 0; i < ${#beside[@]}; i += 2)); do
        log=${beside[i + 1]}
        echo "=== ${beside[i]}"
        cat "$log"
        record "${beside[i]}" "$(cat "$log.rc")" "$log.time"
        rm -f "$log" "$log.rc"
    done
}

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; }

format_check() {
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
}

# Includes point down: the programs, then download, then patch, platform, config and util.
layering_check() {
    ! git grep -nE '#include "(app|publish|download)/' -- src/platform src/config src/util src/patch &&
        ! git grep -nE '#include "(platform|config)/' -- src/patch &&
        ! git grep -nE '#include "(app|publish)/' -- src/download
}

native_tests() { ctest --preset linux -j2; }
release() {
    cmake --preset linux-release >/dev/null &&
        cmake --build --preset linux-release --target upgrade upgrade-publish benchmarks
}
asan() { build linux-asan && ctest --preset linux-asan -j2 -LE e2e; }
# Only the threaded tests run under TSan, so only they are built.
tsan_build() {
    cmake --preset linux-tsan >/dev/null || return 1
    local tests
    tests=$(ctest --preset linux-tsan -L threaded -N | sed -n 's/^ *Test *#[0-9]*: //p')
    # shellcheck disable=SC2086 # one target per word
    cmake --build --preset linux-tsan --target $tests
}
tsan_tests() { ctest --preset linux-tsan -j2 -L threaded; }

# The shipped i686 build under wine32 where this kernel runs 32-bit programs;
# elsewhere the same sources built for x86_64 under wine64.
if scripts/runs-32bit.sh && [ -x /usr/lib/wine/wine ]; then
    wine_preset=windows wine=wine
else
    wine_preset=windows-wine wine=/usr/lib/wine/wine64
fi

# The build the Wine tests run.
windows() { build "$wine_preset"; }

# The shipped executables' imports and contents, read on this machine.
shipped_windows() {
    if [ "$wine_preset" != windows ]; then
        # Only the shipped executables of the i686 build: its tests cannot run here.
        cmake --preset windows >/dev/null &&
            cmake --build --preset windows --target upgrade upgrade-publish || return 1
    fi
    ctest --test-dir build/windows -R '_executable$' --output-on-failure
}

# Starts tests/support/hold_desktop.exe in the background, as $holder, and
# returns once Wine's desktop is up: at most 90 s, as any test waits.
hold_wine_desktop() {
    local log=$WINEPREFIX/hold-desktop.log waited=0
    "$wine" "build/$wine_preset/tests/support/hold_desktop.exe" >"$log" 2>&1 &
    holder=$!
    until grep -q '^desktop ready' "$log"; do
        if [ $waited -ge 90 ] || ! kill -0 "$holder" 2>/dev/null; then
            echo "Wine's desktop did not come up: $(cat "$log")" >&2
            return 1
        fi
        sleep 1
        waited=$((waited + 1))
    done
}

wine_tests() {
    echo "--- Windows tests: the $wine_preset build under $wine"
    # A fresh Wine prefix for each run, so no state leaks in from an earlier one,
    # made before the tests that start three at a time share it.
    local prefix rc=0
    prefix=$(mktemp -d)
    export WINEPREFIX=$prefix WINEDEBUG=-all
    wineboot -i >/dev/null 2>&1 || rc=1
    hold_wine_desktop || rc=1
    # Each test mostly waits for Wine to start it: three at a time. The
    # scenarios drive windows, whose timing a busy Wine upsets: one at a time.
    ctest --preset "$wine_preset" -LE e2e -j3 || rc=1
    # The services the unit tests brought up, and the desktop's holder, stay
    # with their server; the scenarios start their own, under a TMPDIR of
    # their own, and a second server on the prefix kept the first program's
    # window from showing.
    wineserver -k 2>/dev/null
    wait "$holder"
    ctest --preset "$wine_preset" -L e2e || rc=1
    wineserver -k 2>/dev/null
    unset WINEPREFIX WINEDEBUG
    rm -rf "$prefix"
    return $rc
}

# Where the kernel runs no 32-bit programs, the 32-bit core's tests run under
# qemu-user's i386 emulator: every machine runs 32-bit code, wine32 or not.
core_i686() {
    build linux-i686 || return 1
    if scripts/runs-32bit.sh; then
        echo "--- 32-bit core tests: run natively"
    else
        echo "--- 32-bit core tests: run under qemu-i386"
    fi
    ctest --preset linux-i686 -j2
}

fuzz() {
    build fuzz || return 1
    local target corpus rc=0
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        corpus=$(mktemp -d)
        cp -r "fuzz/corpus/$(basename "$target")/." "$corpus/" 2>/dev/null
        echo "--- $(basename "$target") for ${fuzz_seconds}s"
        "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3 ||
            rc=1
        rm -rf "$corpus"
    done
    return $rc
}

# Builds run beside the test runs that mostly wait: the Release build beside
# the native tests, the 32-bit core beside the TSan tests, the shipped Windows
# programs and the fuzzers beside the Wine tests.
step format format_check
step layering layering_check
step native-build build linux
step_beside release release
step native native_tests
step asan+ubsan asan
step tsan-build tsan_build
step_beside core-i686 core_i686
step tsan tsan_tests
step windows windows
step_beside shipped-windows shipped_windows
step_beside fuzz fuzz
step wine wine_tests
collect_beside
# Packs what the Release and the shipped Windows builds made.
step release-archive scripts/test-release-archive.sh

echo
echo "Time per step, wall clock and processor (a step run beside others counts from its start to its end):"
printf '%s\n' "${step_times[@]}"
echo "$SECONDS s in all"
for name in "${failures[@]}"; do echo "failed: $name"; done
echo "$((${#step_times[@]} - 1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
