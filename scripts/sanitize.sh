#!/usr/bin/env bash
# Builds the unit tests twice more with clang, as Debug builds so that JUCE's assertions are on (a
# logged one fails its test): once with AddressSanitizer and UndefinedBehaviorSanitizer, with the
# libFuzzer targets in the same build so that JUCE is compiled once for both, and once with
# ThreadSanitizer. Every sanitizer report ends its process and fails the run. Each fuzzer also runs
# for a bounded time (KORVELUND_FUZZ_SECONDS, 60 by default).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fuzz_seconds="${KORVELUND_FUZZ_SECONDS:-60}"
readers=(State CustomTunings Session SettingsFolder)

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

configure() {
    local dir="$1"
    shift
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DKORVELUND_BUILD_BENCHMARKS=OFF -DKORVELUND_BUILD_HOST_TESTS=OFF "${launcher[@]}" "$@"
}

summaries=()

run_ctest() {
    local dir="$1"
    shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") | tee "$dir/$test_log_name"
    summaries+=("$dir/$test_log_name")
}

echo "== AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzzers"
configure "$asan_build" -DKORVELUND_SANITIZERS=address,undefined -DKORVELUND_BUILD_FUZZERS=ON
fuzzers=()
for reader in "${readers[@]}"; do
    fuzzers+=("Korvelund${reader}Fuzzer")
done
cmake --build "$asan_build" -j "$jobs" --target KorvelundTests "${fuzzers[@]}"
run_ctest "$asan_build"

# Each fuzzer starts from its seeds in the repository and keeps what it finds in a corpus of its own in
# the build folder. A broken rule, a crash, a sanitizer report, a JUCE assertion or an input that takes
# more than 5 s (a reader that never returns) stops it with the input saved there as a crash- or
# timeout- file: add that file to the seeds, where the corpus test replays it.
for reader in "${readers[@]}"; do
    echo "== Fuzzing the ${reader} reader for ${fuzz_seconds} s"
    work="$asan_build/fuzz/$reader"
    mkdir -p "$work/corpus"
    "$asan_build/tests/fuzz/Korvelund${reader}Fuzzer" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=4096 \
        -max_len=4096 -print_final_stats=1 -dict="$root/tests/fuzz/xml.dict" -artifact_prefix="$work/" \
        "$work/corpus" "$root/tests/fuzz/corpus/$reader" > "$work/fuzz.log" 2>&1 || {
        tail -n 60 "$work/fuzz.log"
        echo "The ${reader} fuzzer found an input that breaks the reader: see $work" >&2
        exit 1
    }
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|INFO: .*inputs' "$work/fuzz.log" | tail -n 4
done

# Every test, though the ones that matter here are those that run the audio thread beside the message
# thread (and a host thread restoring state): Concurrency and ValidatorThreads.
echo "== ThreadSanitizer"
configure "$tsan_build" -DKORVELUND_SANITIZERS=thread
cmake --build "$tsan_build" -j "$jobs" --target KorvelundTests
run_ctest "$tsan_build"

# One line per build, for the summary of test.sh.
for log in "${summaries[@]}"; do
    test_summary "$log"
done
