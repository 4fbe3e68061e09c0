#!/usr/bin/env bash
# The real window driven by the keyboard alone (xdotool on a virtual screen):
# a page from the sidebar, a control inside it, the support report, a switch,
# the play button, a path typed in a burst, and back. Every outcome is read
# from the files it leaves.
set -euo pipefail
launcher=$1 closer=$2

source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
launcher_pid=""
cleanup() { end_launcher "$launcher_pid"; rm -rf "$tmp"; }
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }

# A project with a built stand-in runner and an extracted disc, so JOGAR starts it.
project="$tmp/project"
mkdir -p "$project/config" "$project/recomp/disc" "$project/tools/PS2Recomp/out/rt/ps2xRuntime" "$project/mods"
: >"$project/config/SLUS_909.09.toml"
printf 'PS2XDISC 1 0\n' >"$project/recomp/disc/.layout"
printf '1 1\n' >"$project/recomp/disc/.extracted"
printf 'boot' >"$project/recomp/disc/SLUS_909.09"
runner="$project/tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled"
printf '#!/bin/sh\nenv\n' >"$runner"
chmod +x "$runner"

start_screen 1280x800 || fail "Xvfb did not start"

(cd "$project" && exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(window_named 'Velmora Quenth') || fail "the window did not open"
# A first start with a mods folder writes launcher.ini once the model exists,
# after the window's input reaches the interface: from then on no key is lost.
wait_for 60 test -f "$project/launcher.ini" || fail "the launcher did not start"
# No window manager: the keyboard goes to the window under the pointer, which
# rests on the header bar, away from every control.
xdotool mousemove --window "$window" 700 50
# Keys as fast as xdotool types them: the bridge hands the GUI one press per
# frame, in order, however slow the frames are.
keys() { xdotool key "$@"; }

echo "== Avançado by arrows, the report by Tab and Enter"
keys Escape Down Down Down Down Return Right Tab Tab Tab Return
wait_for 60 test -s "$project/relatorio-de-suporte.txt" || fail "no report after the keys"
grep -q "^Pasta do projeto: " "$project/relatorio-de-suporte.txt" || fail "the report lacks the project folder"

echo "== Vídeo: Tela cheia by Space; JOGAR by Tab and Enter"
keys Escape Up Up Up Return Right Tab space Escape Tab Tab Tab Tab Tab Return
log="$project/ps2recomp/logs/runner.log"
wait_for 60 grep -q '^PS2X_KEYMAP=' "$log" || fail "the game did not start from the keyboard"
grep -qx 'PS2X_FULLSCREEN=1' "$log" || fail "Tela cheia was not switched on by the keyboard"

echo "== Jogar: a path typed in a burst keeps its order"
# Characters and key presses reach the field in the order typed, however many
# arrive within one slow frame: BackSpace takes the c, not the d typed after it.
keys Escape Up Return Right Return
xdotool key --delay 10 a b c BackSpace d
# The report is written by keys typed after the path, so it holds the path as typed.
rm -f "$project/relatorio-de-suporte.txt"
keys Return Escape Down Down Down Down Return Right Tab Tab Tab Return
wait_for 60 test -s "$project/relatorio-de-suporte.txt" || fail "no report after the typed path"
grep -qx 'Imagem: abd' "$project/relatorio-de-suporte.txt" ||
  fail "the typed path is not abd: $(grep '^Imagem' "$project/relatorio-de-suporte.txt")"

"$closer" "$window" || fail "cannot ask the window to close"
timeout 30 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not close"
wait "$launcher_pid" || fail "the launcher exited with $?"
launcher_pid=""
grep -qx 'fullscreen=1' "$project/launcher.ini" || fail "launcher.ini lacks fullscreen=1"
echo "keyboard window test passed"
