#!/usr/bin/env bash
# Compares the editor's blur with ImageMagick's Gaussian blur of the same image and sigma, side
# by side in one run: time on one core, and the difference of each from an exact Gaussian.
#
# ImageMagick's -gaussian-blur convolves with the whole two-dimensional kernel and needs minutes
# for a 4K image, so the comparison uses a 320 × 180 region of EditorBench's test picture, at the
# sigma the editor uses for a 4K capture (72) and at the sigma the region's own height gives (8).
#
# Usage: bench/editor-blur-vs-imagemagick.sh [build-dir]   (needs a built EditorBench)
# MAGICK_THREAD_LIMIT (default 1) sets ImageMagick's threads; the editor's blur uses one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BRIMLOW_BUILD_DIR:-$root/build}}"
bench="$build/bench/EditorBench"
[ -x "$bench" ] || { echo "EditorBench not found in $build/bench; build it first" >&2; exit 1; }
# The distribution's convert, not a wrapper earlier on PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert="$(command -v convert)"
compare=/usr/bin/compare
[ -x "$compare" ] || compare="$(command -v compare)"
export MAGICK_THREAD_LIMIT="${MAGICK_THREAD_LIMIT:-1}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "Editor blur (EditorBench, one core):"
BRIMLOW_BENCH_OUT="$work" "$bench" --benchmark_filter='BM_BlurRegion' --benchmark_format=csv 2>/dev/null \
  | awk -F, '/^"BM_BlurRegion/ { gsub(/"/, "", $1); split($1, a, "/");
      printf "  sigma %-3s  %8.3f ms   PSNR vs exact %s dB, max error %s levels\n", a[2], $4, $11, $12 }'

milliseconds() { # runs "$@" and prints its wall time in ms
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

psnr() { # PSNR of two images over all channels, as ImageMagick computes it
  "$compare" -metric PSNR "$1" "$2" null: 2>&1 || true
}

# Start-up, PNG decoding and the transparent surroundings cost the same for every blur below.
base=$(milliseconds "$convert" "$work/region.png" -virtual-pixel transparent "$work/base.png")
echo
echo "ImageMagick $("$convert" -version | head -1 | awk '{print $3}') on $MAGICK_THREAD_LIMIT thread(s), region 320x180," \
  "start-up and PNG input/output (${base} ms) subtracted:"
run() { # label sigma args...
  local label="$1" sigma="$2"
  shift 2
  local total
  total=$(milliseconds "$convert" "$work/region.png" -virtual-pixel transparent "$@" "$work/im.png")
  printf "  %-32s %8d ms   PSNR vs exact %s dB, vs editor %s dB\n" "$label" $(( total - base )) \
    "$(psnr "$work/im.png" "$work/exact-sigma$sigma.png")" "$(psnr "$work/im.png" "$work/ours-sigma$sigma.png")"
}
run "-gaussian-blur 0x8" 8 -gaussian-blur 0x8
run "-gaussian-blur 0x72" 72 -gaussian-blur 0x72
run "-gaussian-blur 288x72 (4 sigma)" 72 -gaussian-blur 288x72
run "-blur 0x72 (separable)" 72 -blur 0x72
echo
echo "'exact' is EditorBench's double-precision separable Gaussian cut at 4 sigma, the image lying on a"
echo "transparent plane. The editor's PSNR is over the premultiplied RGBA result; ImageMagick's is taken"
echo "between PNG files (straight alpha), whose rounding at the faint rim caps it near 52-55 dB. ImageMagick's"
echo "default radius for sigma 72 cuts the kernel short, hence its low PSNR; with the radius given it matches."
