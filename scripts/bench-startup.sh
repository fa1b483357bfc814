#!/usr/bin/env bash
# Start-up figures: the time from start to the first mapped window and the resident size at that
# moment, for brevanto and for a bare Qt window (empty, and showing a line of text), alternated
# run by run on one private Xvfb
# display without a window manager; medians and their ratio. Each brevanto run has a fresh home.
# Figures only, no pass/fail. BENCH_RUNS sets the runs of each (default 9); BUILD_DIR the build
# folder; BENCH_DISPLAY the display number. The machine's load is printed first: figures of a loaded machine are only worth their
# ratios.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
runs=${BENCH_RUNS:-9}

BUILD_DIR="$build" bash "$top/scripts/build.sh" --target brevanto window-map-timer bare-window >/dev/null
timer=$build/bench/window-map-timer
bare=$build/bench/bare-window
program=$build/bin/brevanto

scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevanto-startup-XXXXXX")
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# BENCH_DISPLAY names the display number to start Xvfb on; by default the first from 90 whose
# lock file is missing.
display=${BENCH_DISPLAY:-90}
if [[ -z ${BENCH_DISPLAY:-} ]]; then
    while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
fi
# -noreset: a server that resets when its last client leaves refuses the next run for a while.
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $(nproc)"
: >"$scratch/bare" && : >"$scratch/text" && : >"$scratch/program"
for run in $(seq "$runs"); do
    "$timer" "$bare" >>"$scratch/bare"
    "$timer" "$bare" --text >>"$scratch/text"
    home="$scratch/home$run"
    mkdir -p "$home" && chmod 700 "$home"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home \
        "$timer" "$program" >>"$scratch/program"
done

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
bare_ms=$(cut -d' ' -f1 "$scratch/bare" | median)
bare_mb=$(cut -d' ' -f2 "$scratch/bare" | median)
text_ms=$(cut -d' ' -f1 "$scratch/text" | median)
text_mb=$(cut -d' ' -f2 "$scratch/text" | median)
program_ms=$(cut -d' ' -f1 "$scratch/program" | median)
program_mb=$(cut -d' ' -f2 "$scratch/program" | median)
printf 'first mapped window, median of %d   ms      RSS MB\n' "$runs"
printf '  bare Qt window                      %7.1f  %6.1f\n' "$bare_ms" "$bare_mb"
printf '  bare Qt window with a line of text  %7.1f  %6.1f\n' "$text_ms" "$text_mb"
printf '  brevanto                            %7.1f  %6.1f\n' "$program_ms" "$program_mb"
awk -v a="$program_ms" -v b="$bare_ms" -v t="$text_ms" \
    'BEGIN {printf "  brevanto / bare                     %7.2fx\n  brevanto / bare with text           %7.2fx\n", a / b, a / t}'
