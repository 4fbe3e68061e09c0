#!/usr/bin/env bash
# Starts the real launcher on a virtual screen inside a fresh project folder,
# lets it take its scripted screenshot, and checks what came out; then starts
# it where no window can open. Deadlines are generous: a loaded machine with a
# software GL driver may take long over its first frames.
set -euo pipefail
launcher=$1
probe=$2
artefacts=${LAUNCHER_ARTEFACTS:-}

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../support/x_session.sh"
tmp=$(mktemp -d)
cleanup() { rm -rf "$tmp"; }
project="$tmp/project"
mkdir -p "$project/config" "$project/tools/deep"
: >"$project/config/SLUS_909.09.toml"

start_screen 1920x1080 || fail "Xvfb did not start"
screen=$DISPLAY
run_launcher() {  # size page shotname, run from $project/tools/deep
  (cd "$project/tools/deep" && DISPLAY=$screen LAUNCHER_SHOT="$3" LAUNCHER_SIZE="$1" LAUNCHER_PAGE="$2" \
     timeout 600 "$launcher")
}

# Points of the frame, at the design size: sidebar, header bar, brand bar, play button.
checks=("100,300 8 8 9" "600,50 14 14 16" "29,50 229 50 45" "126,735 229 50 45")

for run in "1180x760 0 design.png" "700x450 0 small.png" "1180x760 5 about.png"; do
  set -- $run
  size=$1 page=$2 shot=$3
  run_launcher "$size" "$page" "$shot" || fail "launcher exited with $? for $size"
  png="$project/tools/deep/$shot"
  [ -f "$png" ] || fail "no screenshot $shot"
  read -r w h colours < <("$probe" "$png" | head -n 1)
  [ "${w}x${h}" = "$size" ] || fail "screenshot $shot is ${w}x${h}, expected $size"
  [ "$colours" -gt 1 ] || fail "screenshot $shot is blank"
  # The layout shrinks uniformly: min(w/1180, h/760), never below 0.5.
  scale=$(awk -v w="$w" -v h="$h" 'BEGIN { s = w / 1180; if (h / 760 < s) s = h / 760; if (s > 1) s = 1; if (s < 0.5) s = 0.5; print s }')
  for check in "${checks[@]}"; do
    set -- $check
    x=$(awk -v v="${1%,*}" -v s="$scale" 'BEGIN { printf "%d", v * s }')
    y=$(awk -v v="${1#*,}" -v s="$scale" 'BEGIN { printf "%d", v * s }')
    got=$("$probe" "$png" "$x,$y" | tail -n 1)
    [ "$got" = "$2 $3 $4 255" ] || fail "$shot at $x,$y is '$got', expected '$2 $3 $4 255'"
  done
  [ -n "$artefacts" ] && mkdir -p "$artefacts" && cp "$png" "$artefacts/"
done

# The launcher found the project from two levels below it: the settings land there.
[ -f "$project/launcher.ini" ] || fail "launcher.ini was not written in the project folder"
[ -f "$project/keymap.ini" ] || fail "keymap.ini was not written in the project folder"
[ ! -e "$project/tools/deep/launcher.ini" ] || fail "launcher.ini was written in the working folder"

# No usable display: one clear line and a plain failure code, not a crash.
start_screen 800x600 -extension GLX || fail "Xvfb did not start"
no_glx=$DISPLAY
for case in "unset" ":" "$no_glx"; do
  code=0
  if [ "$case" = unset ]; then
    (cd "$project" && env -u DISPLAY timeout 600 "$launcher") >"$tmp/out" 2>&1 || code=$?
  else
    (cd "$project" && DISPLAY=$case timeout 600 "$launcher") >"$tmp/out" 2>&1 || code=$?
  fi
  [ "$code" -eq 1 ] || fail "without a usable display ($case) the launcher exited with $code: $(head -c 300 "$tmp/out")"
  [ "$(wc -l <"$tmp/out")" -eq 1 ] || fail "without a usable display ($case) it printed more than one line: $(cat "$tmp/out")"
  grep -q 'DISPLAY' "$tmp/out" || fail "the line does not name what is missing: $(cat "$tmp/out")"
done
echo "window test passed"
