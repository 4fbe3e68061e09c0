#!/usr/bin/env bash
# The image browser in the real window on a virtual screen: a click on
# "Procurar…" opens it in the folder of the image chosen before, it shows which
# image is the game's disc, and choosing one by keys makes the window extract
# it, which first saves it as the chosen image. Leaves its screenshot in
# LAUNCHER_ARTEFACTS.
set -euo pipefail
launcher=$1 probe=$2
artefacts=${LAUNCHER_ARTEFACTS:-}

source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
launcher_pid=""
cleanup() { end_launcher "$launcher_pid"; rm -rf "$tmp"; }
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }
# IMAGE BOOT_NAME: 3 MiB with the ISO 9660 identifier of sector 16 and, when given, the boot file's name.
image() {
  truncate -s 3M "$1"
  printf 'CD001' | dd of="$1" bs=1 seek=32769 conv=notrunc status=none
  [ -z "$2" ] || printf '%s' "$2" | dd of="$1" bs=1 seek=40000 conv=notrunc status=none
}

project="$tmp/project"
mkdir -p "$project/config" "$project/discos/mais jogos" "$project/discos/backup"
: >"$project/config/SLUS_909.09.toml"
image "$project/discos/Velmora Quenth (USA).iso" SLUS_909.09
image "$project/discos/outro jogo.iso" SLES_555.55
image "$project/discos/disco 10.iso" ""
printf 'not an image' >"$project/discos/notas.iso"
printf '[game]\niso=%s\n' "$project/discos/antiga.iso" >"$project/launcher.ini"

start_screen 1280x800 || fail "Xvfb did not start"

(cd "$project" && exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(window_named 'Velmora Quenth') || fail "the window did not open"
xdotool mousemove --window "$window" 700 50

shot() { raylib_screenshot "$project" "$probe" "$tmp/$1.png"; }  # NAME
pixel() { "$probe" "$tmp/$1.png" "$2,$3" | tail -n 1; }

echo "== Procurar… opens the browser in the last folder used"
# Below the last row the list's dark background, where the Play page has a card.
opened() { shot browser && [ "$(pixel browser 700 600)" = "11 11 12 255" ]; }
# One click, once the window has drawn the button: clicking until a screenshot
# shows the browser would click again into the browser whenever a slow frame
# has not drawn it yet.
play_page() { shot play && [ "$(pixel play 1022 183)" = "40 40 43 255" ]; }
wait_for 90 play_page || fail "the Play page with \"Procurar…\" was not drawn"
xdotool mousemove --window "$window" 1022 183 click 1
wait_for 90 opened || fail "the browser did not open"
# The sixth row is the game's image: its dot turns green once its check is done.
checked() { shot browser && [ "$(pixel browser 325 518)" = "86 200 120 255" ]; }
wait_for 60 checked || fail "the game's image is not shown as the game's disc"
[ -z "$artefacts" ] || { mkdir -p "$artefacts" && cp "$tmp/browser.png" "$artefacts/image-browser.png"; }

echo "== down to the game's image by keys and Enter: it becomes the chosen image"
# Folders first (backup, mais jogos), then the images in natural order: the game's is the sixth row.
xdotool key Down Down Down Down Down Return
wait_for 60 grep -q "^iso=$project/discos/Velmora Quenth (USA).iso\$" "$project/launcher.ini" \
  || fail "the chosen image was not saved: $(grep '^iso=' "$project/launcher.ini")"
echo "image browser test passed"
