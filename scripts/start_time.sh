#!/usr/bin/env bash
# Prints how long a start takes to show the launcher's window: from the command
# (by default ./run.sh) until a window titled "Velmora Quenth …" is on the
# screen; the window is then closed. A benchmark, not a test.
#   scripts/start_time.sh [--runs N] [-- COMMAND...]
#   scripts/start_time.sh --first-frame [--runs N]
# With --first-frame it times, from the process start to the first frame
# shown, a second start of the launcher (a project whose disc is extracted and
# whose settings are saved) against an empty raylib window built from the same
# libraries, the two interleaved, and prints every run, the medians, the
# slowest runs and their ratios (both programs write the time of their first
# frame into the file LAUNCHER_FIRST_FRAME names).
# Uses the current DISPLAY, or a virtual screen of its own (Xvfb) when none is
# set; needs xdotool (both come with ./test.sh's set-up).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=1
first_frame=false
command=("$here/run.sh")
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --first-frame) first_frame=true ;;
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

# One start of a program that notes its first frame: prints the seconds from
# its start to that frame, then ends it.
first_frame_after() {
  local folder=$1 note start end pid
  shift
  note=$(mktemp -u)
  start=$(date +%s%N)
  (cd "$folder" && LAUNCHER_FIRST_FRAME=$note exec setsid "$@" >/dev/null 2>&1 </dev/null) &
  pid=$!
  until [ -s "$note" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "start_time: $1 ended before its first frame" >&2; exit 1; }
    sleep 0.005
  done
  end=$(cat "$note")
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$note"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

if $first_frame; then
  build="$here/build-test"
  "$here/scripts/build.sh" "$build" --tests --target launcher --target empty_window --target make_demo_disc \
    -DLAUNCHER_TESTS=ON -DLAUNCHER_WERROR=ON
  project=$(mktemp -d)
  cleanup() { rm -rf "$project"; }
  mkdir -p "$project/config" && : >"$project/config/SLUS_909.09.toml"
  "$build/make_demo_disc" "$project/disc.iso" >/dev/null
  # The first start: the image chosen, extracted and saved.
  (cd "$project" && "$build/launcher" --extract "$project/disc.iso" >/dev/null) || { echo "start_time: extraction failed" >&2; exit 1; }
  first_frame_after "$project" "$build/launcher" >/dev/null  # one untimed round of each
  first_frame_after "$project" "$build/tests/empty_window" >/dev/null
  results=$(mktemp)
  for ((run = 1; run <= runs; run++)); do
    for k in 0 1; do
      if (( (run + k) % 2 )); then tool=empty; program=("$build/tests/empty_window")
      else tool=launcher; program=("$build/launcher"); fi
      seconds=$(first_frame_after "$project" "${program[@]}")
      echo "$tool $seconds" >>"$results"
      echo "run $run: $tool first frame after $seconds s"
    done
  done
  stat() { awk -v t="$1" '$1 == t { print $2 }' "$results" | sort -g | awk -v w="$2" '{ v[NR] = $1 }
    END { if (w == "slowest") print v[NR]; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  lm=$(stat launcher median) ls=$(stat launcher slowest) em=$(stat empty median) es=$(stat empty slowest)
  rm -f "$results"
  printf 'first frame, %d runs each: launcher median %.3f s, slowest %.3f s; empty raylib window median %.3f s, slowest %.3f s\n' \
    "$runs" "$lm" "$ls" "$em" "$es"
  awk -v a="$lm" -v b="$em" -v c="$ls" -v d="$es" 'BEGIN { printf "launcher/empty window: median %.2f, slowest %.2f\n", a / b, c / d }'
  exit 0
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
