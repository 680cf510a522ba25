#!/usr/bin/env bash
# Measures the tuner's accuracy and latency on plucked strings: writes the notes of make_plucks.py
# (every family), plays them through the built processor with KorvelundPitchTrace, and prints
# score_trace.py's table, with rows of its own for each family.
#
#     bash bench/measure_accuracy.sh [BUILD_DIR] [RATE] [more make_plucks.py options]
#
# BUILD_DIR defaults to build/, RATE to 48000; the notes, the trace and the table stay in
# BUILD_DIR/accuracy-RATE/ (or in KORVELUND_ACCURACY_DIR). Needs Debian's python3 with python3-numpy
# (PYTHON names another); without numpy it exits with 77.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
rate="${2:-48000}"
shift $(($# < 2 ? $# : 2))
python="${PYTHON:-/usr/bin/python3}"
work="${KORVELUND_ACCURACY_DIR:-$build/accuracy-$rate}"

if ! "$python" -c "import numpy" 2> /dev/null; then
    echo "$python has no numpy: install python3-numpy" >&2
    exit 77
fi

"$python" "$here/make_plucks.py" --out "$work" --rate "$rate" "$@"
# Only the notes this run wrote, listed in its manifest, not whatever an earlier run left there.
mapfile -t notes < <("$python" -c 'import csv, sys; [print(row["file"]) for row in csv.DictReader(open(sys.argv[1]))]' "$work/manifest.csv")
"$build/bench/KorvelundPitchTrace" "${notes[@]/#/$work/}" > "$work/trace.txt"
"$python" "$here/score_trace.py" --manifest "$work/manifest.csv" "$work/trace.txt" --markdown | tee "$work/table.md"
