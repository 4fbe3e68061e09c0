#!/usr/bin/env bash
# The whole road as a player walks it, in the real window on a virtual screen:
# first start, choosing the disc, its extraction, playing (a stand-in runner),
# changing options, switching mods, closing, and the broken inputs on the way.
# Screenshots of every step land in $LAUNCHER_ARTEFACTS (default: ./e2e-artefacts).
# Nothing here waits a fixed time and then looks: every check polls for the
# state it expects, with deadlines generous enough for a slow, loaded machine.
set -euo pipefail
launcher=$1 probe=$2 closer=$3 repo=$4
artefacts=${LAUNCHER_ARTEFACTS:-$PWD/e2e-artefacts}
mkdir -p "$artefacts"
source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
project="$tmp/project"
launcher_pid=""
cleanup() {
  end_launcher "$launcher_pid"
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}

step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# -ac lets another user draw too.
start_screen 1600x1000 -ac || fail "Xvfb did not start"
# The stand-in game runs long enough for a slow machine to draw it running.
export DEMO_RUNNER_SECONDS=10

LAUNCHER_BUILD_DIR=$(dirname "$launcher") "$repo/scripts/demo_project.sh" "$project" >/dev/null
iso="$project/demo/velmora-demo.iso"
mkdir -p "$project/mods/quebrado"
printf '[mod]\nname=Quebrado\ndescription=O gancho falha de propósito.\n[hooks]\non_enable=exit 1\n' \
  >"$project/mods/quebrado/mod.ini"

window=""
start_launcher() {  # [user]
  if [ $# -gt 0 ]; then
    # A copy the user can run wherever the build folder lives.
    cp "$launcher" "$tmp/launcher-copy" && chmod 0755 "$tmp/launcher-copy"
    (cd "$project" && exec setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups "$tmp/launcher-copy" \
       >>"$tmp/launcher.out" 2>&1) &
  else
    (cd "$project" && exec "$launcher" >>"$tmp/launcher.out" 2>&1) &
  fi
  launcher_pid=$!
  window=$(window_named 'Velmora Quenth') || fail "the window did not open"
  # Input sent before the frame loop runs would miss the interface: a
  # screenshot is taken by the frame loop, so one proves it is running (a user
  # who may not write the project folder cannot leave one there).
  starts=$((starts + 1))
  [ $# -gt 0 ] || shot "00-start-$starts"
}
starts=0
close_launcher() {
  "$closer" "$window" || fail "cannot ask the window to close"
  local code=0
  timeout 120 tail --pid="$launcher_pid" -f /dev/null || fail "the launcher did not close"
  wait "$launcher_pid" || code=$?
  launcher_pid=""
  [ "$code" -eq 0 ] || fail "the launcher exited with $code"
}
# Pointer, buttons, wheel and text reach the interface as events, in order, so
# a slow frame loses none of them: no pause is needed between actions.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
shot() { raylib_screenshot "$project" "$probe" "$artefacts/$1.png" || fail "screenshot for $1"; }  # NAME
pixel() { "$probe" "$artefacts/$1.png" "$2,$3" | tail -n 1; }
# shot_until NAME X Y "R G B A": screenshots until that pixel has that colour.
shot_until() {
  local deadline=$((SECONDS + 120))
  while :; do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
    [ $SECONDS -lt $deadline ] || return 1
  done
}
# settle NAME: screenshots until two in a row are the same: a page that has
# just been opened has finished fading in and takes clicks where they are aimed.
settle() {
  local deadline=$((SECONDS + 120))
  shot "$1"
  while :; do
    mv "$artefacts/$1.png" "$artefacts/$1-before.png"
    shot "$1"
    cmp -s "$artefacts/$1.png" "$artefacts/$1-before.png" && break
    [ $SECONDS -lt $deadline ] || fail "the window did not come to rest for $1"
  done
  rm -f "$artefacts/$1-before.png"
}
green="86 200 120 255" muted="154 154 160 255" warning="236 170 60 255"
log_has() { grep -qF -- "$1" "$project/ps2recomp/logs/runner.log"; }
ini_has() { grep -qxF -- "$2" "$project/$1" || fail "$1 lacks the line '$2'"; }

step "first start with a mods folder writes the settings at once"
start_launcher
wait_for 60 test -f "$project/launcher.ini" -a -f "$project/keymap.ini" || fail "no launcher.ini/keymap.ini after a first start"
shot_until 01-first-start 100 300 "8 8 9 255" || fail "sidebar colour"
[ "$(pixel 01-first-start 600 50)" = "14 14 16 255" ] || fail "header bar colour"
[ "$(pixel 01-first-start 29 50)" = "229 50 45 255" ] || fail "brand accent bar"
[ "$(pixel 01-first-start 126 735)" = "229 50 45 255" ] || fail "play button colour"

step "typing the image path starts the extraction by itself"
click 640 193
xdotool type --delay 15 "$iso"
wait_for 120 test -f "$project/recomp/disc/.extracted" || fail "the disc was not extracted"
shot 02-extracted
mkdir -p "$tmp/reference"
bsdtar -xf "$iso" -C "$tmp/reference" --options '!rockridge,!joliet'
diff -r --exclude=.layout --exclude=.meta.bin --exclude=.extracted --exclude=.checksums "$tmp/reference" "$project/recomp/disc" \
  || fail "extracted tree differs from bsdtar's"
head -n 1 "$project/recomp/disc/.layout" | grep -qx "PS2XDISC 1 $(( $(stat -c %s "$iso") / 2048 ))" || fail ".layout header"
ini_has launcher.ini "iso=$iso"

step "a damaged file is found and repaired from the disc card"
(cd "$project" && "$launcher" --verify >/dev/null) || fail "the fresh tree does not verify"
victim="$project/recomp/disc/DATA/README.TXT"
cp "$victim" "$tmp/victim.orig"
printf 'damage' >>"$victim"
click 886 423
shot 02a-verified
# One damaged path listed: "Reparar" sits on the row below it.
repaired() { click 1056 511; cmp -s "$victim" "$tmp/victim.orig"; }
wait_for 20 repaired || fail "Reparar did not mend the file"
shot 02b-repaired
(cd "$project" && "$launcher" --verify >/dev/null) || fail "the repaired tree does not verify"

step "playing: the stand-in runner gets the contract"
touch "$project/demo/runner-hold"    # the stand-in runs until this file is gone
click 126 720
shot_until 03-running 20 666 "$green" || fail "the status dot is not green while the game runs"
rm "$project/demo/runner-hold"
wait_for 120 log_has "stand-in runner: exiting with 0" || fail "the runner did not run"
shot_until 04-ended 20 666 "$muted" || fail "the status dot is not muted after the game"
log_has "argc=1" && log_has "arg=$project/orig/SLUS_909.09" && log_has "cwd=$project" || fail "runner arguments"
for pair in "PS2X_CD_ROOT=$project/recomp/disc" "PS2X_CD_IMAGE=$project/recomp/disc/.layout" \
            "PS2X_KEYMAP=$project/keymap.ini" "VLQ_LANGUAGE=pt" "PS2X_WINDOW_SIZE=2560x1440" "PS2X_INPUT_DEVICE=keyboard"; do
  log_has "env=$pair" || fail "runner environment lacks $pair"
done
cmp -s "$project/orig/SLUS_909.09" "$project/recomp/disc/SLUS_909.09" || fail "boot executable not copied"

step "a failing run reports its error; the log card shows it"
echo 3 >"$project/demo/runner-exit-code"
click 126 720
wait_for 120 log_has "stand-in runner: exiting with 3" || fail "the failing run did not run"
shot_until 05-failed-run 20 666 "$muted" || fail "the game's end was not seen"
xdotool mousemove --window "$window" 700 500
for _ in 1 2 3 4 5 6; do xdotool click 5; done
click 1088 492              # Atualizar: the log card reads the new log
shot 05-failed-run-log
rm "$project/demo/runner-exit-code"

step "options, a key binding and mods"
click 126 214               # Vídeo
settle 06-video-page
click 1030 193              # window size list
# A list opens one frame and lays out the next: click in it once it shows (its chosen row lit).
shot_until 06-list-open 1030 300 "77 35 37 255" || fail "the window size list did not open"
click 967 265               # 1920 × 1080
click 1118 237              # Tela cheia
shot 06-video
click 126 260               # Controles
settle 07-controls-page
click 924 251               # Cruz (X), primary
# A waiting binding takes any key, the screenshot key included, so its state is
# not looked at: the key reaches it after the click, in the order they were made.
xdotool key f
xdotool mousemove --window "$window" 700 600
shot_until 07-controls 870 245 "30 30 34 255" || fail "the binding did not take the key"
click 126 306               # Mods
settle 08-mods-page
click 1118 279              # Quebrado (second by name): its hook fails
click 1118 153              # Exemplo de texturas
wait_for 60 test -f "$project/mods/exemplo-texturas/.ativo" || fail "the working mod's hook did not run"
shot 08-mods
click 126 168               # Jogar: the failed hook's message is the status
shot 09-status-after-mods
close_launcher
ini_has launcher.ini "resolution=2"
ini_has launcher.ini "fullscreen=1"
ini_has launcher.ini "cross=70,32"
ini_has launcher.ini "enabled=exemplo-texturas"
ini_has keymap.ini "cross=70,32"

step "broken inputs: not an image, the wrong disc, a truncated image"
printf 'not a disc\n' >"$tmp/notes.iso"
mkdir -p "$tmp/other/DATA" && printf 'x' >"$tmp/other/DATA/FILE.BIN"
xorriso -as mkisofs -quiet -o "$tmp/other.iso" "$tmp/other" >/dev/null 2>&1
head -c 1200000 "$iso" >"$tmp/truncated.iso"
stamp_before=$(cat "$project/recomp/disc/.extracted")
for case in notes other; do
  sed -i "s|^iso=.*|iso=$tmp/$case.iso|" "$project/launcher.ini"   # a path given through launcher.ini
  start_launcher
  shot_until "10-$case" 296 237 "$warning" || fail "$case: the status dot is not the warning colour"
  [ "$(cat "$project/recomp/disc/.extracted")" = "$stamp_before" ] || fail "$case: the extracted disc was touched"
  close_launcher
done
sed -i "s|^iso=.*|iso=$tmp/truncated.iso|" "$project/launcher.ini"
start_launcher
# The new tree is written beside the old one; a failed run removes it and keeps the old tree.
wait_for 30 test -e "$project/recomp/disc.partial" || true
wait_for 120 test ! -e "$project/recomp/disc.partial" || fail "a truncated image left its half-written tree"
shot 11-truncated
[ "$(cat "$project/recomp/disc/.extracted")" = "$stamp_before" ] || fail "a truncated image replaced the extracted disc"
[ ! -e "$project/recomp/disc.partial" ] || fail "a truncated image left its half-written tree"
close_launcher
ini_has launcher.ini "cross=70,32"

step "a missing runner"
mv "$project/tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled" "$tmp/runner.bak"
sed -i "s|^iso=.*|iso=$iso|" "$project/launcher.ini"
start_launcher
click 126 720
shot_until 12-missing-runner 20 666 "$warning" || fail "the status dot is not the warning colour"
close_launcher
mv "$tmp/runner.bak" "$project/tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled"

step "the game outlives the launcher; the next launcher knows it, starts no second copy and can end it"
touch "$project/demo/runner-hold"
start_launcher
click 126 720
shot_until 13-running 20 666 "$green" || fail "the game did not start"
close_launcher
game=$(cat "$project/ps2recomp/logs/game.lock")
kill -0 "$game" || fail "the game did not outlive its launcher"
start_launcher
shot_until 14-running-after-restart 20 666 "$green" || fail "the new launcher does not show the running game"
[ "$(grep -c '^argc=' "$project/ps2recomp/logs/runner.log")" -eq 1 ] || fail "a second copy of the game wrote the log"
click 126 720               # ENCERRAR
# The game's lock is free once its last process has ended.
wait_for 120 flock -n "$project/ps2recomp/logs/game.lock" true || fail "ENCERRAR did not end the game started by the earlier launcher"
shot_until 15-ended-after-restart 20 666 "$muted" || fail "the status dot is not muted after ENCERRAR"
log_has "stand-in runner: exiting" && fail "the game ran to its end instead of being stopped"
close_launcher
rm "$project/demo/runner-hold"

step "an unwritable project folder keeps its files"
if [ "$(id -u)" -ne 0 ]; then
  # Reported to CTest as skipped (77), not as passed: one step could not run here.
  echo "every step before this one passed; this one needs root to run the launcher as another user"
  echo "player road skipped in part; screenshots in $artefacts"
  exit 77
fi
cp "$project/launcher.ini" "$tmp/launcher.ini.before"
chmod -R a+rX "$tmp" && chmod 0755 "$tmp"
start_launcher nobody
click 126 214
click 1118 237              # Tela cheia off, in memory only
close_launcher
cmp -s "$project/launcher.ini" "$tmp/launcher.ini.before" || fail "launcher.ini changed in a folder the launcher may not write"

echo
echo "player road passed; screenshots in $artefacts"
