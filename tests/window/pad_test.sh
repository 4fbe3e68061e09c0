#!/usr/bin/env bash
# The real window driven by a gamepad alone: a test build of the launcher whose
# gamepad queries answer from a file (window/scripted_pad.cpp). Pages, the
# image browser, choosing the image, JOGAR and ENCERRAR, by pad; every outcome
# is read from the files the launcher leaves.
set -euo pipefail
launcher=$1 closer=$2

source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
launcher_pid=""
cleanup() { end_launcher "$launcher_pid"; rm -rf "$tmp"; }
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }

# A project with a built stand-in runner that runs until ENCERRAR, and a disc
# image in the home folder, where the browser opens.
project="$tmp/project"
mkdir -p "$project/config" "$project/tools/PS2Recomp/out/rt/ps2xRuntime" "$project/mods" "$tmp/home/discos/SLUS"
: >"$project/config/SLUS_909.09.toml"
runner="$project/tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled"
printf '#!/bin/sh\nenv\nwhile :; do sleep 1; done\n' >"$runner"
chmod +x "$runner"
printf 'boot executable' >"$tmp/home/discos/SLUS/SLUS_909.09"
xorriso -as mkisofs -quiet -o "$tmp/home/discos/jogo.iso" "$tmp/home/discos/SLUS" >/dev/null 2>&1
rm -r "$tmp/home/discos/SLUS"
log="$project/ps2recomp/logs/launcher.log"

start_screen 1280x800 || fail "Xvfb did not start"

export LAUNCHER_TEST_PAD="$tmp/pad"
(cd "$project" && HOME="$tmp/home" exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window_named 'Velmora Quenth' >/dev/null || fail "the window did not open"
wait_for 60 test -f "$project/launcher.ini" || fail "the launcher did not start"

# One press at a time: each is held for one frame and let go for two before the next.
presses=0
pad() {
  local button
  for button in "$@"; do
    presses=$((presses + 1))
    printf '%d %s\n' "$presses" "$button" >"$LAUNCHER_TEST_PAD.tmp"
    mv "$LAUNCHER_TEST_PAD.tmp" "$LAUNCHER_TEST_PAD"
    wait_for 60 grep -qx "$presses" "$LAUNCHER_TEST_PAD.done" || fail "press $presses ($button) was not taken"
  done
}

echo "== Avançado and back by the sidebar"
# The support report is the Advanced page's fourth control; it lands in the project.
pad b down down down down a right down down down a
wait_for 60 test -s "$project/relatorio-de-suporte.txt" || fail "no report: the pad did not reach the Advanced page"

echo "== Jogar: the browser, the image chosen, its extraction"
# Into the page, past the path field to "Procurar…"; the browser opens at home:
# into "discos", and the image there.
pad b up up up up a right right a a a
wait_for 60 grep -q "^iso=$tmp/home/discos/jogo.iso\$" "$project/launcher.ini" ||
  fail "the image was not chosen: $(grep '^iso=' "$project/launcher.ini")"
wait_for 120 test -f "$project/recomp/disc/.extracted" || fail "the chosen image was not extracted"

echo "== JOGAR and ENCERRAR"
pad b down down down down down down a
wait_for 60 grep -q '^PS2X_KEYMAP=' "$project/ps2recomp/logs/runner.log" || fail "JOGAR by pad did not start the game"
pad a
wait_for 60 grep -q 'estado: O jogo foi encerrado' "$log" || fail "ENCERRAR by pad did not end the game"

"$closer" "$(window_named 'Velmora Quenth')" || fail "cannot ask the window to close"
timeout 30 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not close"
wait "$launcher_pid" || fail "the launcher exited with $?"
launcher_pid=""
echo "pad window test passed"
