#!/usr/bin/env bash
# Sustained recording of a changing 1920 × 1080 Xvfb screen for 20 s at 30 and 60 frames a
# second: the recording engine (RecordingBench) against `ffmpeg -f x11grab` with libx264 at
# the same size, rate and preset, on the same X server and the same moving content.
#
# Usage: bench/recording-vs-ffmpeg.sh [build-dir]   (needs a built RecordingBench)
# BRIMLOW_BENCH_SECONDS changes the 20 s; BRIMLOW_BENCH_RATES="60" runs one rate only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BRIMLOW_BUILD_DIR:-$root/build}}"
bench="$build/bench/RecordingBench"
[ -x "$bench" ] || { echo "RecordingBench not found in $build/bench; build it first" >&2; exit 1; }
seconds="${BRIMLOW_BENCH_SECONDS:-20}"
rates="${BRIMLOW_BENCH_RATES:-30 60}"
preset=ultrafast # the engine's preset (FfmpegVideoInput::preset)

work="$(mktemp -d)"
xvfb_pid=""
animation_pid=""
cleanup() {
  [ -n "$animation_pid" ] && kill "$animation_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 9>"$work/displayfd"
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
export DBUS_SESSION_BUS_ADDRESS=disabled:
"$bench" --animate >/dev/null 2>&1 &
animation_pid=$!
sleep 1

echo "Recording engine (RecordingBench), ${seconds} s, 1920x1080:"
# One process a rate: peak memory is the process's, and one rate's peak must not hide the other's.
for fps in $rates; do
BRIMLOW_BENCH_SECONDS="$seconds" "$bench" --benchmark_format=csv --benchmark_filter="BM_SustainedRecording/$fps/" 2>/dev/null \
  | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
      /BM_SustainedRecording/ { gsub(/"/, "", $1); split($1, a, "/");
        printf "  %s fps: frames %d of %d written (%.2f %% skipped; %d more showed nothing new), %d in file, CPU %.2f s (%.2f cores), peak RSS %.0f MB, file %.1f MB, start %.0f ms\n",
          a[2], $col["frames_written"], $col["frames_expected"], $col["skipped_pct"], $col["frames_idle"], $col["frames_in_file"],
          $col["cpu_s"], $col["cpu_s"] / '"$seconds"', $col["peak_rss_MB"], $col["file_MB"], $col["start_ms"] }'
done

echo "ffmpeg -f x11grab, libx264 -preset $preset, ${seconds} s, 1920x1080:"
for fps in $rates; do
  out="$work/ffmpeg-$fps.mp4"
  # Passthrough timing writes each grabbed frame once, so the file counts the frames grabbed.
  /usr/bin/time -f "%U %S %M" -o "$work/time" \
    ffmpeg -hide_banner -loglevel error -y -f x11grab -draw_mouse 1 -framerate "$fps" -video_size 1920x1080 \
      -i "$DISPLAY" -t "$seconds" -c:v libx264 -preset "$preset" -crf 23 -pix_fmt yuv420p -fps_mode passthrough "$out"
  read -r user sys rss < "$work/time"
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out")
  # x11grab keeps a frame that shows nothing new; the engine does not write one. Counting
  # frames with new content in both makes the two comparable.
  distinct=$(ffmpeg -hide_banner -loglevel error -i "$out" -vf mpdecimate=hi=64:lo=32:frac=0.001 -fps_mode passthrough \
    -f framemd5 - | grep -vc '^#')
  size=$(stat -c %s "$out")
  awk -v fps="$fps" -v s="$seconds" -v f="$frames" -v d="$distinct" -v u="$user" -v y="$sys" -v r="$rss" -v z="$size" 'BEGIN {
    e = fps * s
    printf "  %s fps: frames %d of %d (%.2f %% missing), %d with new content, CPU %.2f s (%.2f cores), peak RSS %.0f MB, file %.1f MB\n",
      fps, f, e, 100 * (e - f) / e, d, u + y, (u + y) / s, r / 1024, z / 1e6 }'
done
