#!/usr/bin/env bash
# Fuzzes the disc extraction with libFuzzer (clang, AddressSanitizer, UBSan),
# one worker per core.
#   scripts/fuzz.sh [SECONDS] [JOBS]    default 300 seconds, every core
# Builds into build-fuzz/, seeds the corpus with small real images and the
# hostile images of the tests, and prints libFuzzer's progress and summary.
# Findings are saved as build-fuzz/crash-* (also leak-, timeout-, oom-).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
out="$here/build-fuzz"

# The model uses C++20 that clang learned in version 16 (captured structured bindings).
find_clang() {
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    command -v "$candidate" >/dev/null 2>&1 || continue
    major=$("$candidate" -dumpversion | cut -d. -f1)
    if [ "$major" -ge 16 ] && echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
        "$candidate" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}
if ! cxx=$(find_clang); then
  echo "fuzz: installing clang 16 and its fuzzer runtime" >&2
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y clang-16 libclang-rt-16-dev >/dev/null
  cxx=$(find_clang) || { echo "fuzz: no clang 16 or newer with libFuzzer" >&2; exit 1; }
fi
for tool in xorriso chdman; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz: $tool is missing (run ./test.sh once)" >&2; exit 1; }
done
mkdir -p "$out/corpus"

model=()
while IFS= read -r source; do model+=("$source"); done < <(find "$here/launcher" -name '*.cpp' | sort)
# The CHD reader's library, as the build links it (the second prefix of deps.sh).
chdr=$("$here/scripts/deps.sh" | sed -n 2p)
libs=("$chdr/lib/libchdr-static.a" "$chdr/lib/libchdr-lzma.a" -lzstd -lz -lxxhash)
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$here" -I"$chdr/include" "$here/tests/fuzz/extract_fuzz.cpp" "${model[@]}" "${libs[@]}" -o "$out/extract_fuzz"
"$cxx" -std=c++20 -O1 -I"$here" -I"$here/tests" -I"$chdr/include" "$here/tests/fuzz/make_seeds.cpp" \
  "$here/tests/support/disc_containers.cpp" "$here/tests/support/iso_image.cpp" "$here/tests/support/temp_dir.cpp" \
  "${model[@]}" "${libs[@]}" -o "$out/make_fuzz_seeds"

# Seeds: tiny images without padding, one flat and one nested, and the hostile images.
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
  "$out/make_fuzz_seeds" "$out/corpus"
fi

work=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/fuzz-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$out"
started=$(date +%s)
TMPDIR="$work" ./extract_fuzz -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" -max_len=262144 \
  -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 corpus >"$out/fuzz.log" 2>&1 || true
grep -E '^#[0-9]+: cov:' "$out/fuzz.log" | tail -n 1 || true
grep -E '^(stat::|==[0-9]+==ERROR|SUMMARY|INFO: (exiting|fuzzed for))' "$out/fuzz.log" | sort | uniq -c | head -n 40 || true
echo "fuzz: ran $(( $(date +%s) - started )) s on $jobs workers; log in $out/fuzz.log, corpus $(ls corpus | wc -l) inputs"
findings=$(find . -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -newer extract_fuzz)
if [ -n "$findings" ]; then
  printf 'fuzz: findings:\n%s\n' "$findings" >&2
  exit 1
fi
echo "fuzz: no findings"
