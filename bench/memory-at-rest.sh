#!/usr/bin/env bash
# Memory of the running program at rest on one 3840 × 2160 Xvfb screen: after start-up, and
# a few seconds and a minute after a full-screen capture and after an area capture (hot keys
# Ctrl+Shift+1 and Ctrl+Shift+2 through xdotool, the area dragged with the pointer). The
# editor and the file manager stay closed, so what is measured is what the capture paths
# keep. Resident memory (VmRSS: private, shared-memory and mapped library pages) from /proc.
#
# Usage: bench/memory-at-rest.sh [build-dir]     BRIMLOW_REST_SECONDS changes the minute.
# BRIMLOW_REST_MAPS=1 adds what kind of memory stays at the end (anonymous, shared, files) and
# its largest mappings; BRIMLOW_REST_SMAPS_DIR=folder keeps /proc/PID/smaps at every figure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BRIMLOW_BUILD_DIR:-$root/build}}"
program="$build/src/brimlow-desktop"
[ -x "$program" ] || { echo "brimlow-desktop not found in $build/src; build it first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
rest="${BRIMLOW_REST_SECONDS:-60}"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/BrimlowDesktop" "$XDG_RUNTIME_DIR" "$HOME/Pictures"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/BrimlowDesktop/defaults.json" <<'EOF'
{"hasCompletedOnboarding": true, "hasConfiguredLaunchAtLogin": true, "openEditorAfterCapture": false, "revealAfterSave": false}
EOF
shots="$HOME/Pictures/BrimlowDesktop"

exec 9>"$work/displayfd"
Xvfb -displayfd 9 -screen 0 3840x2160x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/displayfd")"

"$program" >"$work/log" 2>&1 &
app_pid=$!

rss() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/status"; }
# One figure; with BRIMLOW_REST_SMAPS_DIR set, the mappings behind it are kept there too.
figure() {
  echo "$1: $(rss) MB"
  if [ -n "${BRIMLOW_REST_SMAPS_DIR:-}" ]; then
    mkdir -p "$BRIMLOW_REST_SMAPS_DIR"
    cp "/proc/$app_pid/smaps" "$BRIMLOW_REST_SMAPS_DIR/$(echo "$1" | tr -c 'a-z0-9\n' '-').smaps"
  fi
}
files() { find "$shots" -type f 2>/dev/null | wc -l; }
wait_for_file() {
  local want=$1
  for _ in $(seq 200); do [ "$(files)" -ge "$want" ] && return 0; sleep 0.1; done
  echo "no capture was saved" >&2; cat "$work/log" >&2; exit 1
}

sleep 5
figure "at start"

xdotool key ctrl+shift+1
wait_for_file 1
sleep 5
figure "5 s after a full-screen capture"
sleep $((rest - 5))
figure "${rest} s after a full-screen capture"

xdotool key ctrl+shift+2
sleep 2
xdotool mousemove 400 300 mousedown 1 mousemove 900 700 mousemove 1400 1000 mouseup 1
wait_for_file 2
sleep 5
figure "5 s after an area capture"
sleep $((rest - 5))
figure "${rest} s after an area capture"
if [ -n "${BRIMLOW_REST_MAPS:-}" ]; then
  # What kind of memory it is: private anonymous (heaps, arenas, stacks), shared memory, files.
  awk '/^(Rss|Anonymous|Shmem|Private_Dirty|Shared_Clean|Private_Clean|AnonHugePages):/ {
    printf "  %-16s %6.1f MB\n", $1, $2 / 1024 }' "/proc/$app_pid/smaps_rollup"
  echo "  threads: $(awk '/^Threads/ { print $2 }' "/proc/$app_pid/status")"
  # Where it stays: the largest resident mappings.
  awk '/^[0-9a-f]+-/ { name = ($6 == "" ? "[anon " $1 "]" : $6) } /^Rss:/ { r[name] += $2 }
    END { for (n in r) if (r[n] >= 1024) printf "  %8.1f MB %s\n", r[n] / 1024, n }' "/proc/$app_pid/smaps" | sort -rn | head -15
fi
