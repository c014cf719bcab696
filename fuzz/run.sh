#!/usr/bin/env bash
# Builds the reader fuzzer (Debian's clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), seeds it with a small database of every page size and text
# encoding, runs it for SECONDS seconds (default 600) and prints fuzz_execs= and fuzz_crashes=.
# Crashes, sanitizer reports, timeouts over 10 s and memory use over 2 GB count as crashes; every
# such input is copied to fuzz/regressions/, which the reader tests (./test.sh) run again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
source cmake/deps.sh
psv_install_packages clang-14 libclang-rt-14-dev >&2

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DPSV_SANITIZE=ON -DPSV_FUZZ=ON -DPSV_BUILD_TESTS=OFF -DPSV_BUILD_UI=OFF >&2
cmake --build "$build" --parallel 3 --target reader_fuzzer fuzz_make_seeds >&2

seeds="$build/seeds"
corpus="$build/corpus"
artifacts="$build/artifacts"
log="$build/fuzz.log"
rm -rf "$artifacts"
mkdir -p "$seeds" "$corpus" "$artifacts" fuzz/regressions
"$build/bin/fuzz_make_seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
# Every input is written to a file and opened with a working database beside it: in memory when
# we can, in a folder of this run that goes when it ends.
shm=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm
work=$(mktemp -d "$shm/pramblewick-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# Fork mode goes on after a failure, so one run finds every failure it can in its time.
"$build/bin/reader_fuzzer" "$corpus" "$seeds" \
    -fork=3 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=200000 \
    -artifact_prefix="$artifacts/" > "$log" 2>&1 || true

execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
crashes=0
for f in "$artifacts"/*; do
    [ -f "$f" ] || continue
    crashes=$((crashes + 1))
    cp "$f" "fuzz/regressions/$(basename "$f")"
done
echo "fuzz_seconds=$seconds"
echo "fuzz_execs=${execs:-0}"
echo "fuzz_crashes=$crashes"
