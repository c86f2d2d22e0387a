#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs to find the
# program: the executable and its recording module, its menu entry and its icon in the hicolor theme.
# Usage: check-install.sh <build dir>
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -x "$prefix/bin/brimlow-desktop" ] || fail "bin/brimlow-desktop is not an installed executable"
# The recording module, where the installed program looks for it: <prefix>/<libdir>/brimlow-desktop.
libdir="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")"
[ -f "$prefix/${libdir:-lib}/brimlow-desktop/brimlow-mp4.so" ] || fail "no recording module at ${libdir:-lib}/brimlow-desktop/brimlow-mp4.so"

entry="$prefix/share/applications/brimlow-desktop.desktop"
if [ -f "$entry" ]; then
  # The keys of the [Desktop Entry] group, one "Key=value" a line.
  keys="$(awk '/^\[/{main = ($0 == "[Desktop Entry]")} main && /=/' "$entry")"
  for expected in "Type=Application" "Name=BrimlowDesktop" "Exec=brimlow-desktop" "Icon=brimlow-desktop" \
                  "Categories=Graphics;" "StartupNotify=false" "Terminal=false"; do
    grep -qxF "$expected" <<< "$keys" || fail "$entry lacks $expected"
  done
  grep -q '^Comment=.' <<< "$keys" || fail "$entry has no Comment"
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  else
    echo "note: desktop-file-validate is not installed; checked the keys only"
  fi
else
  fail "no menu entry at share/applications/brimlow-desktop.desktop"
fi

icons="$prefix/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/brimlow-desktop.svg" 2> /dev/null || fail "no scalable SVG icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/brimlow-desktop.png"
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  # PNG signature, then the IHDR chunk's width and height as big-endian 32-bit numbers.
  read -r -a header <<< "$(od -An -tu1 -w24 -N24 "$png")"
  [ "${header[1]}${header[2]}${header[3]}" = "807871" ] || { fail "$png is not a PNG"; continue; }
  width=$(( (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19] ))
  height=$(( (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23] ))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}, not ${size}x${size}"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "install rules: executable, recording module, menu entry and icons in place"
