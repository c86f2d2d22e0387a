#!/usr/bin/env bash
# Compares the editor's blur with ImageMagick's Gaussian blur of the same image and sigma, side
# by side in one run: time on one core, and the difference of each from an exact Gaussian.
#
# ImageMagick's -gaussian-blur convolves with the whole two-dimensional kernel and needs minutes
# for a 4K image, so the comparison uses a 320 × 180 region of EditorBench's test picture, at the
# sigma the editor uses for a 4K capture (72) and at the sigma the region's own height gives (8).
#
# OpenCV's downscale-blur-upscale is measured in the same run (when /usr/bin/python3 can import cv2,
# from python3-opencv: scripts/install-deps --bench): on the same region, and on a 3840 × 2160 image
# next to the editor's blur of the 4K test picture, on one thread.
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

# OpenCV, as one would blur a large image quickly with it: area downscale by the factor the editor
# picks for the sigma (GaussianBlur::reductionFor: floor(sigma / 4), 18 for 72, 2 for 8), a Gaussian
# of sigma / factor on the small image (kernel cut at 4 sigma like the reference), bilinear upscale.
# Four channels with the image lying on a transparent plane (zero border), like the reference and
# the editor; the result is written unpremultiplied so its PSNR is taken like ImageMagick's.
python=/usr/bin/python3
echo
if ! "$python" -c 'import cv2' 2>/dev/null; then
  echo "OpenCV: skipped, $python cannot import cv2 (install python3-opencv: scripts/install-deps --bench)"
else
  "$python" - "$work" >"$work/opencv.txt" <<'EOF'
import math, statistics, sys, time
import cv2
import numpy as np

cv2.setNumThreads(1)
cv2.ocl.setUseOpenCL(False)
work = sys.argv[1]

def reduction_for(sigma):
    return max(1, int(math.floor(sigma / 4.0)))

def blur(image, sigma, mx=0, my=0):
    """Premultiplied BGRA in, premultiplied BGRA out, mx/my transparent pixels added on each side."""
    f = reduction_for(sigma)
    h, w = image.shape[:2]
    out_w, out_h = w + 2 * mx, h + 2 * my
    # One transparent reduced sample past each edge, so that the bilinear upscale fades the rim
    # towards the plane instead of holding the edge sample (12 levels of error there without it).
    padded = cv2.copyMakeBorder(image, my + f, my + f + (-out_h) % f, mx + f, mx + f + (-out_w) % f,
                                cv2.BORDER_CONSTANT, value=(0, 0, 0, 0))
    small = cv2.resize(padded, (padded.shape[1] // f, padded.shape[0] // f), interpolation=cv2.INTER_AREA)
    s = sigma / f
    k = 2 * int(math.ceil(4 * s)) + 1
    small = cv2.GaussianBlur(small, (k, k), s, borderType=cv2.BORDER_CONSTANT)
    large = cv2.resize(small, (padded.shape[1], padded.shape[0]), interpolation=cv2.INTER_LINEAR)
    return large[f:f + out_h, f:f + out_w], f

def median_ms(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

def bgra(path):
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    return cv2.cvtColor(image, cv2.COLOR_BGR2BGRA) if image.shape[2] == 3 else image

def save_straight(path, premultiplied):
    p = premultiplied.astype(np.float32)
    a = p[:, :, 3:4]
    straight = np.where(a > 0, np.clip(np.rint(p * 255.0 / np.maximum(a, 1)), 0, 255), 0)
    straight[:, :, 3:4] = a
    cv2.imwrite(path, straight.astype(np.uint8))

print("version", cv2.__version__)
region = bgra(f"{work}/region.png")
for sigma in (8, 72):
    result, f = blur(region, sigma)
    save_straight(f"{work}/opencv-sigma{sigma}.png", result)
    print("region", sigma, f, "%.3f" % median_ms(21, lambda: blur(region, sigma)))

# 3840 x 2160: the region tiled 12 x 12 (OpenCV's time does not depend on what the pixels show),
# with the 2 % transparent rim the editor's blur annotation adds (AnnotationRenderer::blurImage).
screen = np.tile(region, (2160 // region.shape[0], 3840 // region.shape[1], 1))
sigma = 72
mx, my = round(0.02 * (3840 + 6 * sigma)), round(0.02 * (2160 + 6 * sigma))
result, f = blur(screen, sigma, mx, my)
print("screen", sigma, f, "%.1f" % median_ms(7, lambda: blur(screen, sigma, mx, my)),
      "%dx%d" % (result.shape[1], result.shape[0]))
EOF
  read -r _ cv_version < <(grep '^version' "$work/opencv.txt")
  echo "OpenCV $cv_version on 1 thread (cv2.setNumThreads(1)), downscale-blur-upscale, region 320x180, median of"
  echo "runs in memory (no start-up or PNG input/output):"
  while read -r kind sigma factor ms size; do
    case "$kind" in
      region)
        printf "  %-32s %8.3f ms   PSNR vs exact %s dB, vs editor %s dB\n" "sigma $sigma (factor $factor)" \
          "$ms" "$(psnr "$work/opencv-sigma$sigma.png" "$work/exact-sigma$sigma.png")" \
          "$(psnr "$work/opencv-sigma$sigma.png" "$work/ours-sigma$sigma.png")" ;;
      screen) opencv_screen=$(printf "%8.1f ms   (factor %s, output %s)" "$ms" "$factor" "$size") ;;
    esac
  done <"$work/opencv.txt"
fi

# The speed goal's row: a 3840 x 2160 image, sigma 72, one thread, ours and the peer's.
echo
echo "3840x2160, sigma 72, one thread:"
"$bench" --benchmark_filter='BM_BlurImage/3840/2160' --benchmark_format=csv 2>/dev/null \
  | awk -F, '/^"BM_BlurImage/ { printf "  %-32s %8.1f ms   (output with its 2 %% rim)\n", "editor (BM_BlurImage)", $4 }'
if [ -n "${opencv_screen:-}" ]; then
  printf "  %-32s %s\n" "OpenCV" "$opencv_screen"
fi

echo
echo "'exact' is EditorBench's double-precision separable Gaussian cut at 4 sigma, the image lying on a"
echo "transparent plane. The editor's PSNR is over the premultiplied RGBA result; ImageMagick's is taken"
echo "between PNG files (straight alpha), whose rounding at the faint rim caps it near 52-55 dB. ImageMagick's"
echo "default radius for sigma 72 cuts the kernel short, hence its low PSNR; with the radius given it matches."
echo "OpenCV's PSNR is taken like ImageMagick's, between PNG files. Its 4K input is the region tiled 12 x 12,"
echo "with the editor's 2 % rim added to the output (its time does not depend on the pixels); its accuracy is"
echo "the region's."
