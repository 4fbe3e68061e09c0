#!/usr/bin/env bash
# Starts the real launcher on a virtual screen inside a fresh project folder,
# lets it take its scripted screenshot, and checks what came out.
set -euo pipefail
launcher=$1
probe=$2
artefacts=${LAUNCHER_ARTEFACTS:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
project="$tmp/project"
mkdir -p "$project/config" "$project/tools/deep"
: >"$project/config/SLUS_909.09.toml"

run_launcher() {  # size page shotname, run from $project/tools/deep
  (cd "$project/tools/deep" && LAUNCHER_SHOT="$3" LAUNCHER_SIZE="$1" LAUNCHER_PAGE="$2" \
     timeout 60 xvfb-run -a -s "-screen 0 1920x1080x24" "$launcher")
}

for spec in "1180x760 0 design.png" "700x450 5 small.png"; do
  set -- $spec
  size=$1 page=$2 shot=$3
  run_launcher "$size" "$page" "$shot" || fail "launcher exited with $? for $size"
  png="$project/tools/deep/$shot"
  [ -f "$png" ] || fail "no screenshot $shot"
  read -r w h colours < <("$probe" "$png" | head -n 1)
  [ "${w}x${h}" = "$size" ] || fail "screenshot $shot is ${w}x${h}, expected $size"
  [ "$colours" -gt 1 ] || fail "screenshot $shot is blank"
  [ -n "$artefacts" ] && mkdir -p "$artefacts" && cp "$png" "$artefacts/"
done

# The launcher found the project from two levels below it: the settings land there.
[ -f "$project/launcher.ini" ] || fail "launcher.ini was not written in the project folder"
[ -f "$project/keymap.ini" ] || fail "keymap.ini was not written in the project folder"
[ ! -e "$project/tools/deep/launcher.ini" ] || fail "launcher.ini was written in the working folder"
echo "window test passed"
