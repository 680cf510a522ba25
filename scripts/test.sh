#!/usr/bin/env bash
# Configures and builds everything (plug-in formats, tests, host tests, benchmark) in its own
# build folder, runs every test under a virtual display, runs the unit tests again under the
# sanitizers and the fuzzers for a while (scripts/sanitize.sh), then runs the benchmark once briefly
# so that it keeps building and running.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${KORVELUND_TEST_BUILD_DIR:-$root/build-test}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j "$jobs"

# Hosted editors need an X display; xvfb-run gives each run its own.
display=()
if command -v xvfb-run > /dev/null; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
elif [ -z "${DISPLAY:-}" ]; then
    echo "Neither xvfb-run nor a display: install xvfb and xauth" >&2
    exit 1
fi

log="$build/ctest-summary.log"
(cd "$build" && "${display[@]}" ctest --output-on-failure --timeout 900 -j "$jobs") | tee "$log"
summaries=("$log")

# The unit tests again under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer,
# and the fuzzers for a bounded time (scripts/sanitize.sh). KORVELUND_SANITIZE=0 leaves them out.
if [ "${KORVELUND_SANITIZE:-1}" != 0 ]; then
    bash "$root/scripts/sanitize.sh"
    summaries+=("${KORVELUND_ASAN_BUILD_DIR:-$root/build-asan}/ctest-summary.log"
                "${KORVELUND_TSAN_BUILD_DIR:-$root/build-tsan}/ctest-summary.log")
fi

"$build/bench/KorvelundBench" --benchmark_min_time=0.01

# Repeat the test count of every build last, after the benchmark's table.
total=0
failed=0
for summary_log in "${summaries[@]}"; do
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$summary_log")"
    total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")))
    failed=$((failed + $(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$summary")))
done
echo "tests: $((total - failed)) passed, $failed failed"
