#!/usr/bin/env bash
# Times scrot and maim saving a full screen to PNG, and our quick-save path, on the same
# painted Xvfb screens (1920x1080 and 3840x2160) in one run.
#   bench/compare_screenshot_tools.sh [build-dir] [runs]
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
runs="${2:-9}"
bench="$build/bench/capture_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Milliseconds of each of $runs runs of the command; the file it wrote is kept for its size.
time_tool() {
    local out="$1"; shift
    for _ in $(seq "$runs"); do
        rm -f "$out"
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(( (end - start) / 1000000 ))
    done
}

for size in 1920x1080 3840x2160; do
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 10 number <&"$fd"
    export DISPLAY=":$number"
    "$bench" --paint
    height="${size#*x}"

    echo "== $size"
    for tool in scrot maim; do
        command -v "$tool" >/dev/null || { echo "$tool: not installed"; continue; }
        file="$work/$tool.png"
        case "$tool" in
            scrot) ms=$(time_tool "$file" scrot -o "$file" | median) ;;
            maim) ms=$(time_tool "$file" maim "$file" | median) ;;
        esac
        printf '%-8s %6s ms  %9s bytes\n' "$tool" "$ms" "$(stat -c %s "$file")"
    done
    "$bench" --benchmark_filter="/$height/" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        2>/dev/null | grep -E '_median|bytes' | grep median
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    exec {fd}>&-
done
