#!/usr/bin/env bash
# Fuzzes the disc extraction with libFuzzer (clang, AddressSanitizer, UBSan).
#   scripts/fuzz.sh [SECONDS]    default 300
# Builds into build-fuzz/, seeds the corpus with small real images, and
# prints libFuzzer's summary. Findings are saved as build-fuzz/crash-*.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
out="$here/build-fuzz"
command -v clang++ >/dev/null 2>&1 || { echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
mkdir -p "$out/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$here" "$here/tests/fuzz/extract_fuzz.cpp" "$here/launcher/disc_extract.cpp" "$here/launcher/disc_ready.cpp" \
  "$here/launcher/disc_check.cpp" "$here/launcher/disc_verify.cpp" "$here/launcher/file_io.cpp" -lxxhash \
  -o "$out/extract_fuzz"

# Seeds: tiny images without padding, one flat and one nested.
if [ -z "$(ls -A "$out/corpus")" ]; then
  seeds=$(mktemp -d)
  mkdir -p "$seeds/flat" "$seeds/nested/DATA/SUB"
  printf 'BOOT2 = cdrom0:\\SLUS_909.09;1\r\n' >"$seeds/flat/SYSTEM.CNF"
  printf 'elf' >"$seeds/flat/SLUS_909.09"
  : >"$seeds/flat/EMPTY"
  printf 'deep' >"$seeds/nested/DATA/SUB/FILE.BIN"
  printf 'readme' >"$seeds/nested/readme."
  for tree in flat nested; do
    xorriso -as mkisofs -quiet -no-pad -o "$out/corpus/$tree.iso" "$seeds/$tree" >/dev/null 2>&1
  done
  rm -rf "$seeds"
fi

work=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/fuzz-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$out"
TMPDIR="$work" ./extract_fuzz -max_total_time="$seconds" -max_len=131072 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus 2>&1 | grep -E '^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|Done)' || true
findings=$(find . -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -newer extract_fuzz)
if [ -n "$findings" ]; then
  printf 'fuzz: findings:\n%s\n' "$findings" >&2
  exit 1
fi
echo "fuzz: no findings"
