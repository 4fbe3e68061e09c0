#!/usr/bin/env bash
# Prints how long a start takes to show the launcher's window: from the command
# (by default ./run.sh) until a window titled "Velmora Quenth …" is on the
# screen; the window is then closed. A benchmark, not a test.
#   scripts/start_time.sh [--runs N] [-- COMMAND...]
# Uses the current DISPLAY, or a virtual screen of its own (Xvfb) when none is
# set; needs xdotool (both come with ./test.sh's set-up).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=1
command=("$here/run.sh")
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --) shift; command=("$@"); break ;;
    *) echo "start_time: unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
for tool in xdotool Xvfb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "start_time: $tool is missing (./test.sh sets it up)" >&2; exit 1; }
done

source "$here/tests/support/x_session.sh"
if [ -z "${DISPLAY:-}" ]; then
  start_screen 1920x1080 || { echo "start_time: Xvfb did not start" >&2; exit 1; }
fi

window_shown() { xdotool search --onlyvisible --name '^Velmora Quenth' >/dev/null 2>&1; }
window_shown && { echo "start_time: a launcher window is already open on $DISPLAY" >&2; exit 1; }

for ((run = 1; run <= runs; run++)); do
  log=$(mktemp)
  start=$(date +%s.%N)
  setsid "${command[@]}" >"$log" 2>&1 </dev/null &
  pid=$!
  while ! window_shown; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "start_time: the command ended without a window; its output:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.02
  done
  end=$(date +%s.%N)
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  while window_shown; do sleep 0.02; done
  rm -f "$log"
  awk -v run="$run" -v a="$start" -v b="$end" 'BEGIN { printf "start %d: window after %.2f s\n", run, b - a }'
done
