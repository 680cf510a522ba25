#!/usr/bin/env bash
# What an open tuner window costs, as a process monitor shows it: the process's CPU seconds per second
# of wall clock (user and system time of all its threads, from /proc), under a virtual X display.
# Measures the standalone app with no input, and the editor in a small host window (KorvelundUiLoad)
# with no audio and with a tone played through the processor in real time: 110 Hz (A2 in tune) and
# 108.74 Hz (A2 20 cents flat, so the side arrow pulses). Four lines for comparison show what the
# machine at hand charges for any window: a plain window of the editor's size, without and with the
# tone (what playing the tone through the processor costs by itself); one that repaints the
# display's and the string row's areas on their cadence (every 16 and 33 ms) and paints nothing, which
# is what the window system and JUCE alone charge for those repaints (the least a tuner repainting its
# views whole on that cadence can cost); and one that repaints them with a plain fill.
#
#     bash bench/measure_ui_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [SCALE]
#
# BUILD_DIR defaults to build/, SECONDS (measured after 3 s of warm-up) to 20, RUNS to 3. SCALE (1 by
# default) is JUCE's global scale factor for the host windows, as on a desktop scaled to 125 % (1.25);
# the standalone app takes no scale, so its line is left out at other scales. Prints each run and the
# median, in percent of one core. Needs xvfb-run (Debian's xvfb and xauth).
set -euo pipefail

warmup=3

# One run, inside the virtual display: starts the command, and prints its share of one core in percent.
if [ "${1:-}" = "--run" ]; then
    seconds="$2"
    shift 2
    "$@" > /dev/null 2>&1 &
    pid=$!

    # User plus system clock ticks of all the process's threads, and the wall clock.
    sample() {
        local stat
        stat="$(sed 's/^.*) //' "/proc/$pid/stat" 2> /dev/null)" || stat="Z"
        [ "${stat%% *}" != Z ] || { echo "the measured process ended early: $*" >&2; return 1; }
        echo "$(awk '{ print $12 + $13 }' <<< "$stat") $(date +%s.%N)"
    }

    sleep "$warmup"
    start="$(sample "$@")"
    sleep "$seconds"
    end="$(sample "$@")"
    read -r ticks0 wall0 <<< "$start"
    read -r ticks1 wall1 <<< "$end"
    kill "$pid"
    wait "$pid" 2> /dev/null || true
    awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" -v w0="$wall0" -v w1="$wall1" \
        'BEGIN { printf "%.2f\n", 100 * t / hz / (w1 - w0) }'
    exit 0
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-20}"
runs="${3:-3}"
scale="${4:-1}"

standalone="$(find "$build/Korvelund_artefacts" -path '*/Standalone/Korvelund' -type f | head -n 1)"
host="$build/bench/KorvelundUiLoad"
[ -x "$standalone" ] || { echo "no standalone app in $build" >&2; exit 1; }
[ -x "$host" ] || { echo "no $host: build the benchmarks" >&2; exit 1; }

measure() {
    local label="$1"
    shift
    local results=()

    for ((run = 0; run < runs; ++run)); do
        # A fresh home, so that the standalone app neither reads nor writes the user's settings.
        local home
        home="$(mktemp -d)"
        results+=("$(HOME="$home" xvfb-run -a -s "-screen 0 1920x1200x24" bash "${BASH_SOURCE[0]}" --run "$seconds" "$@")")
        rm -rf "$home"
    done

    local median
    median="$(printf '%s\n' "${results[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    printf '%-44s %6s %% of one core   (runs: %s)\n' "$label" "$median" "${results[*]}"
}

echo "CPU per wall-clock second over ${seconds} s, median of ${runs} runs, scale ${scale}, on $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
if [ "$scale" = 1 ]; then
    measure "standalone app, no input" "$standalone"
fi
measure "host window, no audio" "$host" --scale "$scale"
measure "host window, tone 110 Hz (A2 in tune)" "$host" --scale "$scale" --tone 110
measure "host window, tone 108.74 Hz (A2 -20 cents)" "$host" --scale "$scale" --tone 108.74
measure "for comparison: a plain window" "$host" --scale "$scale" --stand-in
measure "for comparison: a plain window, tone 110 Hz" "$host" --scale "$scale" --stand-in --tone 110
measure "for comparison: same repaints, nothing drawn" "$host" --scale "$scale" --empty-repaints
measure "for comparison: plain fills, same repaints" "$host" --scale "$scale" --plain-repaints
