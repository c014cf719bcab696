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

# A scattered tenth of the rows deleted from copies of it and of a table of short rows.
make_copy() { # <source> <target> [generator flag]
    if [ ! -f "$2" ]; then
        if [ -n "${3:-}" ]; then "$build/bin/bench_make_large_db" "$2.tmp" "$3" >&2; else cp "$1" "$2.tmp"; fi
        [ -n "${4:-}" ] && "$build/bin/bench_make_large_db" "$2.tmp" --delete-tenth >&2
        mv "$2.tmp" "$2"
    fi
}
make_copy "$large" "$data/large-deleted.db" "" delete
make_copy "" "$data/text.db" --text
make_copy "" "$data/small.db" --small
make_copy "$data/small.db" "$data/small-deleted.db" "" delete

"$build/bin/bench_reader" "$large" "$data/large-deleted.db" "$data/small.db" "$data/small-deleted.db" \
    "$data/text.db" "$data/realistic"

# The 1,000,000-row table shown in the viewer's record pane (offscreen).
QT_QPA_PLATFORM=offscreen "$build/bin/bench_pane" "$large"

# Files of 1,000 and 10,000 empty tables opened, every table shown, then saved as SQLite and CSV.
QT_QPA_PLATFORM=offscreen "$build/bin/bench_tables" "$data" 1000 10000

# 5,000 rows of 6 columns into one PDF file through the PDF module.
"$build/bin/bench_pdf" 5000

# Exports of the 1,000,000-row table (CSV, SQLite) against the sqlite3 shell; 5,000 rows as PDF.
"$build/bin/bench_export" "$large" 5000
