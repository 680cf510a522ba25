#!/usr/bin/env bash
# Installs what the build and the tests need, configures and builds everything (plug-in formats,
# tests, host tests, benchmark) in its own build folder, runs every test under a virtual display,
# runs the unit tests again under the sanitizers and the fuzzers for a while (scripts/sanitize.sh),
# then runs the benchmark once briefly so that it keeps building and running. Ends with the test
# count of every build, and fails when a test failed or a build's tests did not run to the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${build_packages[@]}" "${test_packages[@]}"

# A count left from an earlier run must not stand in for a build that stops early this time.
logs=("$test_build/$test_log_name")
if [ "${KORVELUND_SANITIZE:-1}" != 0 ]; then
    logs+=("$asan_build/$test_log_name" "$tsan_build/$test_log_name")
fi
rm -f "${logs[@]}"

# Here the host tests are required: a missing host fails the configure instead of leaving them out.
cmake -S "$root" -B "$test_build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DKORVELUND_REQUIRE_HOST_TESTS=ON
cmake --build "$test_build" -j "$jobs"

# Hosted editors need an X display; xvfb-run gives each run its own. Without -noreset the server resets
# whenever its last client leaves, and drops a test process that connected meanwhile: that process then
# dies of SIGPIPE at its next request.
display=()
if command -v xvfb-run > /dev/null; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
elif [ -z "${DISPLAY:-}" ]; then
    echo "Neither xvfb-run nor a display: install xvfb and xauth" >&2
    exit 1
fi

# A failing stage is noted and the next one still runs, so that one run shows every failure.
status=0
(cd "$test_build" && "${display[@]}" ctest --output-on-failure -j "$jobs") | tee "${logs[0]}" || status=1

# The unit tests again under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer,
# and the fuzzers for a bounded time (scripts/sanitize.sh). KORVELUND_SANITIZE=0 leaves them out.
if [ "${KORVELUND_SANITIZE:-1}" != 0 ]; then
    bash "$root/scripts/sanitize.sh" || status=1
fi

"$test_build/bench/KorvelundBench" --benchmark_min_time=0.01 || status=1

# Repeat the test count of every build last, after the benchmark's table.
total=0
failed=0
for log in "${logs[@]}"; do
    summary="$(test_summary "$log")" || {
        status=1
        continue
    }
    echo "$summary  ($log)"
    total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")))
    failed=$((failed + $(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$summary")))
done
echo "tests: $((total - failed)) passed, $failed failed"

if [ "$failed" -ne 0 ] || [ "$status" -ne 0 ]; then
    echo "FAILED: see the output above" >&2
    exit 1
fi
