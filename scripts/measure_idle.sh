#!/usr/bin/env bash
# What the open launcher costs while nobody looks at it: its CPU time and the
# bytes it reads, per second of wall time, in three states — focused and idle,
# unfocused while the game runs, minimized while the game runs. The launcher
# runs in the real window on a virtual screen with a window manager, in a demo
# project whose stand-in runner stays up. Not part of the test run.
#   scripts/measure_idle.sh [SECONDS_PER_STATE] [LAUNCHER]
# Without LAUNCHER the launcher is built into build/ first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
launcher=${2:-}
if [ -z "$launcher" ]; then
  "$here/scripts/build.sh" "$here/build" -DLAUNCHER_WERROR=ON
  launcher="$here/build/launcher"
fi
launcher=$(realpath "$launcher")

die() { echo "measure_idle: $*" >&2; exit 1; }
missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xmessage:x11-utils; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 \
    || die "cannot install ${missing[*]}"
fi

source "$here/tests/support/x_session.sh"
tmp=$(mktemp -d)
launcher_pid="" game_window_pid=""
cleanup() {
  end_launcher "$launcher_pid"
  [ -z "$game_window_pid" ] || kill "$game_window_pid" 2>/dev/null || true
  rm -rf "$tmp"
}

start_screen 1600x1000 || die "Xvfb did not start"
start_window_manager || die "the window manager did not start"

project="$tmp/project"
LAUNCHER_BUILD_DIR=$(dirname "$launcher") "$here/scripts/demo_project.sh" "$project" >/dev/null
printf '[game]\niso=%s\n' "$project/demo/velmora-demo.iso" >"$project/launcher.ini"
# The stand-in runner stays up as long as the measurement lasts.
(cd "$project" && DEMO_RUNNER_SECONDS=$((seconds * 4 + 120)) exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(window_named 'Velmora Quenth') || die "the window did not open"
wait_for 60 test -f "$project/recomp/disc/.extracted" || die "the demo disc was not extracted"

ticks_per_second=$(getconf CLK_TCK)
# Prints CPU ticks (user + system, all threads), bytes read through system
# calls and bytes fetched from storage, and the time in nanoseconds.
sample() {
  local stat
  stat=$(cat "/proc/$launcher_pid/stat")
  stat=${stat##*) }  # the fields after the command name, the state first
  set -- $stat
  local ticks=$(( ${12} + ${13} ))
  local rchar read_bytes
  rchar=$(awk '$1 == "rchar:" { print $2 }' "/proc/$launcher_pid/io")
  read_bytes=$(awk '$1 == "read_bytes:" { print $2 }' "/proc/$launcher_pid/io")
  echo "$ticks $rchar $read_bytes $(date +%s%N)"
}
measure() {  # NAME: settles, then samples for $seconds
  sleep 3
  local t0 r0 b0 n0 t1 r1 b1 n1
  read -r t0 r0 b0 n0 < <(sample)
  sleep "$seconds"
  read -r t1 r1 b1 n1 < <(sample)
  awk -v name="$1" -v t=$((t1 - t0)) -v r=$((r1 - r0)) -v b=$((b1 - b0)) -v n=$((n1 - n0)) -v hz="$ticks_per_second" \
    'BEGIN { wall = n / 1e9; printf "%-32s %9.1f %14.1f %14.1f\n", name, 100 * t / hz / wall, r / 1024 / wall, b / 1024 / wall }'
}

printf '%-32s %9s %14s %14s\n' "state" "CPU %" "read KiB/s" "disk KiB/s"
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 700 60
measure "focused, idle"

xdotool mousemove --window "$window" 126 720 click 1
wait_for 20 grep -q "stand-in runner: this is not the game" "$project/ps2recomp/logs/runner.log" \
  || die "the game did not start"
xmessage -geometry 500x200+500+300 "o jogo" 2>/dev/null &
game_window_pid=$!
game_window=$(timeout 20 xdotool search --sync --class xmessage) || die "no stand-in game window"
game_window=${game_window%%$'\n'*}
xdotool windowactivate --sync "$game_window"
xdotool mousemove --window "$game_window" 100 100
measure "unfocused, game running"

xdotool windowminimize --sync "$window"
measure "minimized, game running"

echo "(CPU % of one core; read = bytes through read calls, disk = bytes fetched from storage; $seconds s per state)"
