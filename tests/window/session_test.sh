#!/usr/bin/env bash
# The real window and the player's session. A logout (SIGTERM), a closed
# terminal (SIGHUP) or Ctrl+C (SIGINT) runs the normal shutdown, the settings
# saved once, a change made just before included. A second start on the
# project brings the open window to the front and leaves, with no second window.
set -euo pipefail
launcher=$1

source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
launcher_pid=""
cleanup() { end_launcher "$launcher_pid"; rm -rf "$tmp"; }
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }

project="$tmp/project"
mkdir -p "$project/config" "$project/mods"
: >"$project/config/SLUS_909.09.toml"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
launcher_log="$project/ps2recomp/logs/launcher.log"
said() { grep -c "$1" "$launcher_log" 2>/dev/null || true; }

start_screen 1280x800 || fail "Xvfb did not start"

# A first start with a mods folder writes launcher.ini once the model exists.
open_launcher() {
  rm -f "$project/launcher.ini"
  (cd "$project" && exec "$launcher" >>"$tmp/launcher.out" 2>&1) &
  launcher_pid=$!
  window=$(window_named 'Velmora Quenth') || fail "the window did not open"
  wait_for 60 test -f "$project/launcher.ini" || fail "the launcher did not start"
  xdotool mousemove --window "$window" 700 50
}

# Ends the launcher with the signal; it must exit 0, having said so once.
end_with() {
  local before
  before=$(said 'sess.o encerrada')
  kill "-$1" "$launcher_pid"
  timeout 60 tail --pid="$launcher_pid" -f /dev/null || fail "SIG$1 did not end the launcher"
  wait "$launcher_pid" || fail "SIG$1: the launcher exited with $?"
  launcher_pid=""
  [ "$(said 'sess.o encerrada')" -eq $((before + 1)) ] || fail "SIG$1: the shutdown did not run exactly once"
}

echo "== SIGTERM after Tela cheia was switched on"
open_launcher
keys() { xdotool key "$@"; }
keys Escape Down Return Right Tab space
# The report is written by keys typed after the change: once it is there, so is the change.
keys Escape Down Down Down Return Right Tab Tab Tab Return
wait_for 60 test -s "$project/relatorio-de-suporte.txt" || fail "the keys did not reach the window"
end_with TERM
grep -qx 'fullscreen=1' "$project/launcher.ini" || fail "the change was not saved on SIGTERM"

for signal in HUP INT; do
  echo "== SIG$signal saves"
  open_launcher
  rm -f "$project/launcher.ini"  # written again only by the shutdown's save
  end_with "$signal"
  test -s "$project/launcher.ini" || fail "SIG$signal: the settings were not saved"
done

echo "== a second start brings the open window to the front"
start_window_manager || fail "the window manager did not start"
open_launcher
xdotool windowminimize --sync "$window"
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
! active || fail "the window is still active after being minimized"
(cd "$project" && timeout 60 "$launcher" >>"$tmp/launcher.out" 2>&1) || fail "the second start exited with $?"
wait_for 60 active || fail "the open window was not brought to the front"
[ "$(xdotool search --name 'Velmora Quenth' | wc -l)" -eq 1 ] || fail "a second window opened"
kill -0 "$launcher_pid" || fail "the first window went away"
[ "$(said 'trazida para a frente')" -eq 1 ] || fail "the second start did not say what it did"
end_with TERM
echo "session window test passed"
