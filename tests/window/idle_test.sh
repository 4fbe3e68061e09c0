#!/usr/bin/env bash
# The launcher behind the game, in the real window on a virtual screen with a
# window manager: unfocused and minimized it falls idle, still notices the
# game ending, and is back at full rate, animations included, as soon as the
# player returns.
set -euo pipefail
launcher=$1 probe=$2 repo=$3
artefacts=${LAUNCHER_ARTEFACTS:-}
source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
project="$tmp/project"
launcher_pid="" game_window_pid=""
cleanup() {
  end_launcher "$launcher_pid"
  [ -z "$game_window_pid" ] || kill "$game_window_pid" 2>/dev/null || true
  rm -rf "$tmp"
}

fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$tmp/launcher.out" ] || { echo "launcher output:" >&2; cat "$tmp/launcher.out" >&2; }
  exit 1
}

start_screen 1600x1000 || fail "Xvfb did not start"
start_window_manager || fail "the window manager did not start"

LAUNCHER_BUILD_DIR=$(dirname "$launcher") "$repo/scripts/demo_project.sh" "$project" >/dev/null
printf '[game]\niso=%s\n' "$project/demo/velmora-demo.iso" >"$project/launcher.ini"
(cd "$project" && DEMO_RUNNER_SECONDS=600 exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(window_named 'Velmora Quenth') || fail "the window did not open"
wait_for 60 test -f "$project/recomp/disc/.extracted" || fail "the demo disc was not extracted"

ticks() {  # CPU time of the launcher so far, all threads, in clock ticks
  local stat
  stat=$(cat "/proc/$launcher_pid/stat")
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}
# Drawing frames costs the software renderer far more than a tenth of a core;
# an idle launcher spends next to nothing.
idle_for_a_second() {
  local before after
  before=$(ticks)
  sleep 1
  after=$(ticks)
  [ $((after - before)) -le $(( $(getconf CLK_TCK) / 10 )) ]
}
shot() {  # NAME: a screenshot of the focused launcher, as the player sees it now
  raylib_screenshot "$project" "$probe" "$tmp/$1.png" || fail "screenshot for $1"
  [ -z "$artefacts" ] || { mkdir -p "$artefacts" && cp "$tmp/$1.png" "$artefacts/idle-$1.png"; }
}
pixel() { "$probe" "$tmp/$1.png" "$2,$3" | tail -n 1; }
game_pid() { ps -o pid= --ppid "$launcher_pid" | tr -d ' ' | head -n 1; }

xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 126 720 click 1   # JOGAR
wait_for 30 grep -q "stand-in runner: this is not the game" "$project/ps2recomp/logs/runner.log" \
  || fail "the game did not start"
game=$(game_pid)
[ -n "$game" ] || fail "no game process under the launcher"

echo "the game takes the focus: the launcher falls idle"
xmessage -geometry 400x200+600+300 "o jogo" 2>/dev/null &
game_window_pid=$!
game_window=$(timeout 20 xdotool search --sync --class xmessage) || fail "no stand-in game window"
xdotool windowactivate --sync "${game_window%%$'\n'*}"
wait_for 60 idle_for_a_second || fail "the unfocused launcher did not fall idle"

echo "minimized: idle, and the game's end is still noticed"
xdotool windowminimize --sync "$window"
wait_for 60 idle_for_a_second || fail "the minimized launcher did not fall idle"
kill -- "-$game"
kill "$game_window_pid"  # and its window goes with it
# The launcher reaps the game on its heartbeat; until then it lingers as a zombie.
wait_for 20 test ! -e "/proc/$game" || fail "the minimized launcher did not notice the game ending"

echo "the player comes back: full rate at once"
# A screenshot answers only once the window is back and has the keyboard.
back() { xdotool windowactivate --sync "$window" && shot back; }
wait_for 60 back || fail "the launcher did not come back"
[ "$(pixel back 20 666)" = "154 154 160 255" ] || fail "the status light does not show the game ended"
xdotool mousemove --window "$window" 126 214 click 1   # Vídeo
# The pill slides to the Video item as the page fades in: its marker reaches it.
slid() { shot slid && [ "$(pixel slid 2 212)" = "229 50 45 255" ]; }
# Well before a pace of a few frames a second would get it there.
wait_for 8 slid || fail "the navigation pill did not slide to the Video page"
echo "idle test passed"
