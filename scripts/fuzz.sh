#!/usr/bin/env bash
# Fuzzes the disc code with libFuzzer (clang, AddressSanitizer, UBSan): the
# extraction with any image, then the verification and repair with any
# .layout, .checksums and .meta.bin.
#   scripts/fuzz.sh [SECONDS] [JOBS]   SECONDS per target (default 300), JOBS workers (default every core)
#   scripts/fuzz.sh --build-only       builds the targets and stops (./test.sh does this when clang is here)
#   scripts/fuzz.sh --find-compiler    prints the clang++ it would use; fails when there is none
# Builds with CMake into build-fuzz/, from the same definitions as every
# other build; seeds the corpora with small real images, the hostile images
# of the tests and forged control files; prints libFuzzer's figures.
# Findings are saved as build-fuzz/<target>/crash-* (also leak-, timeout-, oom-).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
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

case "${1:-}" in
  --find-compiler) find_clang; exit $? ;;
  --build-only) build_only=1 ;;
  *) build_only=0 ;;
esac
seconds=${1:-300}
[ "$build_only" -eq 1 ] && seconds=0
jobs=${2:-$(nproc 2>/dev/null || echo 2)}

if ! cxx=$(find_clang); then
  echo "fuzz: installing clang 16 and its fuzzer runtime" >&2
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y clang-16 libclang-rt-16-dev >/dev/null
  cxx=$(find_clang) || { echo "fuzz: no clang 16 or newer with libFuzzer" >&2; exit 1; }
fi
cc=${cxx/clang++/clang}
"$here/scripts/build.sh" "$out" --tests --target extract_fuzz --target verify_fuzz --target make_fuzz_seeds \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DLAUNCHER_TESTS=ON -DLAUNCHER_FUZZ=ON
[ "$build_only" -eq 1 ] && exit 0
# The seeds include CHD files and cue sheets, made by the same tools as the tests'.
for tool in xorriso chdman; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz: $tool is missing (run ./test.sh once)" >&2; exit 1; }
done

# Seeds: tiny images without padding, one flat and one nested, and the hostile images.
mkdir -p "$out/extract_fuzz/corpus" "$out/verify_fuzz/corpus"
if [ -z "$(ls -A "$out/extract_fuzz/corpus")" ]; then
  seeds=$(mktemp -d)
  mkdir -p "$seeds/flat" "$seeds/nested/DATA/SUB"
  printf 'BOOT2 = cdrom0:\\SLUS_909.09;1\r\n' >"$seeds/flat/SYSTEM.CNF"
  printf 'elf' >"$seeds/flat/SLUS_909.09"
  : >"$seeds/flat/EMPTY"
  printf 'deep' >"$seeds/nested/DATA/SUB/FILE.BIN"
  printf 'readme' >"$seeds/nested/readme."
  for tree in flat nested; do
    xorriso -as mkisofs -quiet -no-pad -o "$out/extract_fuzz/corpus/$tree.iso" "$seeds/$tree" >/dev/null 2>&1
  done
  rm -rf "$seeds"
  "$out/tests/make_fuzz_seeds" "$out/extract_fuzz/corpus"
fi
[ -n "$(ls -A "$out/verify_fuzz/corpus")" ] || "$out/tests/make_fuzz_seeds" --verify "$out/verify_fuzz/corpus"

# Every worker's scratch folders live here and go with it, whatever ended them.
work=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/fuzz-XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
# The workers run copies of the targets: a build during the run (./test.sh
# builds them too) would otherwise swap them under the workers, whose jobs then
# fail to start and count as crashes.
for target in extract_fuzz verify_fuzz; do cp "$out/tests/$target" "$work/$target"; done
# Every target runs its time whatever the one before found; the findings of all
# are listed at the end, and any finding fails the run.
# The per-input timeout is for hangs: under AddressSanitizer the slowest seed,
# a CHD, takes about 2 s on an idle machine, and this runs beside other work.
all_findings=()
for target in extract_fuzz verify_fuzz; do
  cd "$out/$target"
  started=$(date +%s)
  TMPDIR="$work" "$work/$target" -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" -max_len=262144 \
    -timeout=30 -rss_limit_mb=1024 -print_final_stats=1 corpus >fuzz.log 2>&1 || true
  echo "== $target"
  grep -E '^#[0-9]+: cov:' fuzz.log | tail -n 1 || true
  grep -E '^(stat::|==[0-9]+==ERROR|SUMMARY|INFO: (exiting|fuzzed for))' fuzz.log | sort | uniq -c | head -n 40 || true
  echo "fuzz: $target ran $(( $(date +%s) - started )) s on $jobs workers; log in $out/$target/fuzz.log, corpus $(ls corpus | wc -l) inputs"
  while IFS= read -r finding; do
    all_findings+=("$out/$target/${finding#./}")
  done < <(find . -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
             -newer "$work/$target" | sort)
done
if [ "${#all_findings[@]}" -gt 0 ]; then
  echo "fuzz: ${#all_findings[@]} findings:" >&2
  printf '  %s\n' "${all_findings[@]}" >&2
  exit 1
fi
echo "fuzz: no findings"
