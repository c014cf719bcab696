#!/usr/bin/env bash
# Builds a release build, generates the benchmark data once (kept under build/), runs every
# benchmark and prints one "name=value" line per figure.
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/deps.sh
psv_install_packages >&2

build=build/release
data=build/bench-data
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSV_BUILD_BENCH=ON -DPSV_BUILD_TESTS=OFF >&2
cmake --build "$build" --parallel "$(nproc)" >&2
mkdir -p "$data"

# The 1,000,000-row table (4096-byte pages), made once.
large="$data/large.db"
if [ ! -f "$large" ]; then
    "$build/bin/bench_make_large_db" "$large.tmp" >&2
    mv "$large.tmp" "$large"
fi

"$build/bin/bench_reader" "$large"
