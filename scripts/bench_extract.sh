#!/usr/bin/env bash
# Extraction benchmark: builds a large image (about 2 GiB of incompressible
# files plus thousands of small ones) once, then compares the launcher's
# extraction with bsdtar and cp on the same filesystem, and the verification
# of the extracted 2 GiB tree with a plain cat of the same files.
#   scripts/bench_extract.sh [RUNS] [WORK_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work=${2:-${BENCH_DIR:-$here/build-test/bench}}
"$here/scripts/build.sh" "$here/build-test" --tests -DLAUNCHER_TESTS=ON -DLAUNCHER_WERROR=ON
mkdir -p "$work"
image="$work/large.iso"
if [ ! -f "$image" ]; then
  tree="$work/tree"
  rm -rf "$tree" && mkdir -p "$tree/BIG"
  echo "bench: writing 2 GiB of random files and 3000 small ones" >&2
  for i in 1 2 3 4 5 6 7 8; do head -c $((256 * 1024 * 1024)) /dev/urandom >"$tree/BIG/PART$i.BIN"; done
  for d in $(seq -w 1 30); do
    mkdir -p "$tree/SMALL/D$d"
    for f in $(seq -w 1 100); do head -c $(( (RANDOM % 64 + 1) * 1024 )) /dev/urandom >"$tree/SMALL/D$d/F$f.BIN"; done
  done
  xorriso -as mkisofs -quiet -o "$image.tmp" "$tree" >/dev/null 2>&1
  mv "$image.tmp" "$image"
  rm -rf "$tree"
fi
"$here/build-test/tests/extract_bench" "$image" "$work" "$runs"
