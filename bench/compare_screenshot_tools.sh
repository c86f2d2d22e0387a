#!/usr/bin/env bash
# Times scrot and maim saving a full screen to PNG, and our quick-save path, on the same
# painted Xvfb screens (1920x1080 and 3840x2160) in one run, for three kinds of content:
#   desktop  capture_bench's desktop picture (windows, text, panels, one small photo)
#   photo    ImageMagick's plasma:fractal, standing for wallpapers, photos, maps and games
#   noise    random pixels, the worst case for any PNG encoder
# The tools run in turns within each round, so a busy machine slows them alike.
#   bench/compare_screenshot_tools.sh [build-dir] [runs] [contents] [sizes]
#   e.g. bench/compare_screenshot_tools.sh build 9 "photo noise" 1920x1080
# MAIM=0 leaves maim out (it takes seconds per 4K screen). BASELINE=<another build dir> also
# runs that build's capture_bench on each screen (an earlier commit, for before/after figures).
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
runs="${2:-9}"
contents="${3:-desktop photo noise}"
sizes="${4:-1920x1080 3840x2160}"
bench="$build/bench/capture_bench"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
tools="scrot"
[ "${MAIM:-1}" = 0 ] || tools="$tools maim"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Milliseconds of one run of the command.
time_once() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# ImageMagick's display sets the root's background and exits with status 1 even then; import
# checks that the screen shows the picture.
show() {
    display -window root "$1" || true
    import -window root -depth 8 "$work/shown.ppm"
    cmp -s "$1" "$work/shown.ppm" || { echo "could not paint the screen" >&2; exit 1; }
}

paint() { # content size
    case "$1" in
        desktop) "$bench" --paint ;;
        photo)
            convert -size "$2" -seed 19 plasma:fractal -depth 8 "$work/screen.ppm"
            show "$work/screen.ppm"
            ;;
        noise)
            convert -size "$2" -seed 19 xc: +noise Random -depth 8 "$work/screen.ppm"
            show "$work/screen.ppm"
            ;;
    esac
}

# One measurement of our encode and quick save on this screen: "EncodePng ms bytes" lines. Each
# is the mean of the iterations of one second after a first one, as in a program that has run
# for a while (the first also pays for starting threads and mapping fresh memory).
ours_once() { # capture_bench
    "$1" --benchmark_filter="(EncodePng|QuickSave)/$height/" --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
        awk -F, '/real_time"/ { gsub(/"/, "", $1); split($1, n, "/"); printf "%s %.1f %d\n", n[1], $3, $11 }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for size in $sizes; do
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 10 number <&"$fd"
    export DISPLAY=":$number"
    height="${size#*x}"
    for content in $contents; do
        paint "$content" "$size"
        declare -A times=() bytes=()
        programs="$tools ours"
        [ -z "${BASELINE:-}" ] || programs="$programs baseline"
        for _ in $(seq "$runs"); do
            for program in $programs; do
                case "$program" in
                    scrot | maim)
                        command -v "$program" >/dev/null || continue
                        if [ "$program" = scrot ]; then
                            ms=$(time_once scrot -o "$work/scrot.png")
                        else
                            ms=$(time_once maim "$work/maim.png")
                        fi
                        times[$program]+="$ms "
                        bytes[$program]=$(stat -c %s "$work/$program.png")
                        ;;
                    ours | baseline)
                        [ "$program" = ours ] && exe="$bench" || exe="$BASELINE/bench/capture_bench"
                        while read -r name ms length; do
                            times[$program $name]+="$ms "
                            bytes[$program $name]=$length
                        done < <(ours_once "$exe")
                        ;;
                esac
            done
        done
        echo "== $size $content (medians of $runs rounds; load $(cut -d' ' -f1 /proc/loadavg))"
        for key in $(printf '%s\n' "${!times[@]}" | sed 's/ /:/' | sort); do
            key="${key/:/ }"
            printf '%-26s %8s ms  %9s bytes\n' "$key" "$(tr ' ' '\n' <<<"${times[$key]}" | grep . | median)" \
                "${bytes[$key]}"
        done
        unset times bytes
    done
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    exec {fd}>&-
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
