#!/usr/bin/env bash
# Memory of the running program at rest on one 3840 × 2160 Xvfb screen: after start-up, and
# a few seconds and a minute after a full-screen capture and after an area capture (hot keys
# Ctrl+Shift+1 and Ctrl+Shift+2 through xdotool, the area dragged with the pointer). The
# editor and the file manager stay closed, so what is measured is what the capture paths
# keep. Resident memory (VmRSS: private, shared-memory and mapped library pages) from /proc,
# and the proportional share (Pss: pages shared with other processes, such as the Qt and FFmpeg
# libraries, counted by the share this process has of them). Rss of library pages depends on
# how much of each library the page cache already holds (the kernel maps neighbouring cached
# pages on every fault), so the same program reads 30 MB at start on one run and 48 MB on
# another; Pss and the anonymous part move far less.
#
# Usage: bench/memory-at-rest.sh [build-dir]     BRIMLOW_REST_SECONDS changes the minute.
# BRIMLOW_REST_MAPS=1 adds what kind of memory stays at the end (anonymous, shared, files) and
# its largest mappings; BRIMLOW_REST_SMAPS_DIR=folder keeps /proc/PID/smaps at every figure.
# BRIMLOW_REST_PEER=flameshot then measures Flameshot (scripts/install-deps --bench) the same way on
# a fresh screen of the same size: its daemon started in a private D-Bus session, a full-screen
# capture through `flameshot full`, an area capture through `flameshot gui` with the same drag.
# Off by default: it doubles the run's length.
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
peer_pids=()
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  for pid in "${peer_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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

# A fresh 4K screen of its own, the one every measured program runs on.
start_screen() {
  exec 9>"$work/displayfd"
  Xvfb -displayfd 9 -screen 0 3840x2160x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/displayfd")"
}
start_screen

"$program" >"$work/log" 2>&1 &
app_pid=$!

rss() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/status"; }
pss() { awk '/^Pss:/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/smaps_rollup"; }
anonymous() { awk '/^Anonymous:/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/smaps_rollup"; }
# One figure, followed by what figure_note adds; with BRIMLOW_REST_SMAPS_DIR set, the mappings
# behind it are kept there too, their file names starting with smaps_prefix.
smaps_prefix=""
figure_note() { :; }
figure() {
  echo "$1: $(rss) MB (Pss $(pss) MB, anonymous $(anonymous) MB)$(figure_note)"
  if [ -n "${BRIMLOW_REST_SMAPS_DIR:-}" ]; then
    mkdir -p "$BRIMLOW_REST_SMAPS_DIR"
    cp "/proc/$app_pid/smaps" "$BRIMLOW_REST_SMAPS_DIR/$smaps_prefix$(echo "$1" | tr -c 'a-z0-9\n' '-').smaps"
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

[ "${BRIMLOW_REST_PEER:-}" = flameshot ] || exit 0

# The peer on a fresh screen of the same size, ours gone so that both see the same free memory.
echo
kill "$app_pid" "$xvfb_pid" 2>/dev/null || true
wait "$app_pid" "$xvfb_pid" 2>/dev/null || true
app_pid="" xvfb_pid=""
if ! command -v flameshot >/dev/null || ! command -v dbus-daemon >/dev/null; then
  echo "Flameshot: skipped, flameshot or dbus-daemon is not installed (scripts/install-deps --bench)"
  exit 0
fi
echo "Flameshot $(flameshot --version 2>/dev/null | awk '/^Flameshot/ { print $2; exit }'), its daemon (the process that stays; each capture runs in a flameshot process of its own):"
fshots="$work/flameshot-shots"
mkdir -p "$fshots" "$XDG_CONFIG_HOME/flameshot"
# No welcome window, help overlay, notification pop-ups or update check: nothing but the captures.
cat > "$XDG_CONFIG_HOME/flameshot/flameshot.ini" <<'EOF'
[General]
showStartupLaunchMessage=false
showHelp=false
showDesktopNotification=false
checkForUpdates=false
startupLaunch=false
EOF
start_screen
# Its command line reaches the daemon over the session bus: a private one for this run.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r dbus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
peer_pids+=("$dbus_pid")
export DBUS_SESSION_BUS_ADDRESS

flameshot >"$work/flameshot.log" 2>&1 &
app_pid=$!
shots="$fshots"
smaps_prefix="flameshot-"
# Captures run in a flameshot process of their own that ends once the file is saved; the last
# column shows whether any of them is still there.
figure_note() { echo ", other flameshot processes: $(pgrep -x -P $$ flameshot | grep -cvx "$app_pid" || true)"; }
wait_for_file() {
  local want=$1
  for _ in $(seq 200); do [ "$(files)" -ge "$want" ] && return 0; sleep 0.1; done
  return 1
}

sleep 5
figure "at start"

flameshot full --path "$fshots" >>"$work/flameshot.log" 2>&1
wait_for_file 1 || { echo "Flameshot saved no full-screen capture" >&2; cat "$work/flameshot.log" >&2; exit 1; }
sleep 5
figure "5 s after a full-screen capture"
sleep $((rest - 5))
figure "${rest} s after a full-screen capture"

# The area: its selection overlay, once shown, dragged over the same rectangle; it saves on
# release. The overlay misses about one drag in three when the pointer events come back to back,
# so here they come a fifth of a second apart.
flameshot gui --accept-on-select --path "$fshots" >>"$work/flameshot.log" 2>&1 &
gui_pid=$!
peer_pids+=("$gui_pid")
for _ in $(seq 100); do xdotool search --onlyvisible --class flameshot >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
for step in "mousemove 400 300" "mousedown 1" "mousemove 900 700" "mousemove 1400 1000" "mouseup 1"; do
  # shellcheck disable=SC2086
  xdotool $step
  sleep 0.2
done
if ! wait_for_file 2; then
  echo "area capture: skipped, Flameshot's selection overlay saved nothing within 20 s"
  exit 0
fi
for _ in $(seq 100); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
sleep 5
figure "5 s after an area capture"
sleep $((rest - 5))
figure "${rest} s after an area capture"
