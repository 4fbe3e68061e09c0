#!/usr/bin/env bash
# Extraction benchmark, kept outside the test run. Builds two images once, in
# the work folder: large.iso (8 incompressible files of 256 MiB) and
# small.iso (20,000 files of 512 B to 32 KiB in 1,000 folders). Then, for
# each image, times from outside the launcher's extraction (the extract_bench
# executable), `7z x`, `bsdtar -xf` and `cp` of the image, in rotating order
# after one untimed round. The image stays in the page cache; before every
# run the outputs are removed and sync leaves no dirty pages behind. Prints
# each run, the medians, the slowest run, the launcher's ratios to the others
# and the peak memory of each tool.
# Each image is also made into a CD CHD by `chdman createcd` (its default
# codecs: LZMA, zlib and FLAC for CDs); the launcher's extraction of the CHD
# (chd) is timed against converting it back with `chdman extractcd` and then
# extracting that ISO (chdman+launcher), against the plain extraction of the
# same disc (launcher), and against the decoding's limit (decode: every
# sector of the CHD read through the launcher's reader, decoded on all
# cores, nothing written). A third image, mixed.iso (128 MiB of keystream
# and 128 MiB of text, whose CHD hunks are mostly LZMA), shows a disc where
# decoding is the work.
#   scripts/bench_extract.sh [RUNS] [WORK_FOLDER] [IMAGE...]
# IMAGE is large, small or mixed (all three by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
work=${2:-${BENCH_DIR:-$here/build-test/bench}}
shift $(($# > 2 ? 2 : $#))
images=("$@")
[ ${#images[@]} -gt 0 ] || images=(large small mixed)

say() { printf 'bench: %s\n' "$*" >&2; }
die() { printf 'bench: ERROR: %s\n' "$*" >&2; exit 1; }

# The peers and the timer come from Debian's archive.
install_tools() {
  local missing=() p
  for p in 7zip libarchive-tools xorriso mame-tools time coreutils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update >&2 || die "apt-get update failed"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 \
    || die "apt-get install failed for: ${missing[*]}"
}

make_large() {
  local tree=$1 i
  mkdir -p "$tree/BIG"
  for i in 1 2 3 4 5 6 7 8; do head -c $((256 * 1024 * 1024)) /dev/urandom >"$tree/BIG/PART$i.BIN"; done
}

# 20 folders of 50 folders, 20 files in each of these 1,000.
make_small() {
  perl -e '
    my $root = shift;
    open(my $random, "<:raw", "/dev/urandom") or die;
    for my $d (0 .. 999) {
      my $dir = sprintf("%s/D%02d/S%02d", $root, int($d / 50), $d % 50);
      system("mkdir", "-p", $dir) == 0 or die;
      for my $f (0 .. 19) {
        read($random, my $bytes, 512 + int(rand(32 * 1024 - 512))) or die;
        open(my $out, ">:raw", sprintf("%s/F%02d.BIN", $dir, $f)) or die;
        print $out $bytes;
        close($out) or die;
      }
    }' "$1"
}

# Half keystream, half text of made-up words: hunks of both kinds.
make_mixed() {
  mkdir -p "$1/DATA"
  head -c $((128 * 1024 * 1024)) /dev/urandom >"$1/DATA/KEYS.BIN"
  perl -e 'srand(7); my @w = map { join("", map { chr(97 + int(rand(26))) } 1 .. (2 + int(rand(9)))) } 1 .. 4000;
    my $n = 0; while ($n < 128 * 1024 * 1024) { my $l = join(" ", map { $w[int(rand(@w))] } 1 .. 12) . "\n"; print $l; $n += length($l); }' \
    | head -c $((128 * 1024 * 1024)) >"$1/DATA/TEXT.TXT"
}

build_image() {
  local name=$1 image="$work/$1.iso"
  [ -f "$image" ] && return 0
  local tree="$work/tree-$name"
  rm -rf "$tree" && mkdir -p "$tree"
  say "writing the files of $name.iso"
  "make_$name" "$tree"
  xorriso -as mkisofs -quiet -o "$image.tmp" "$tree" >/dev/null 2>&1 || die "xorriso failed on $name"
  mv "$image.tmp" "$image"
  rm -rf "$tree"
}

build_chd() {
  local image="$work/$1.iso" chd="$work/$1.chd"
  [ -f "$chd" ] && return 0
  say "compressing $1.iso into $1.chd"
  chdman createcd -i "$image" -o "$chd.tmp.chd" >/dev/null 2>&1 || die "chdman createcd failed on $1"
  mv "$chd.tmp.chd" "$chd"
}

install_tools
"$here/scripts/build.sh" "$here/build-test" --tests -DLAUNCHER_TESTS=ON -DLAUNCHER_WERROR=ON
bench="$here/build-test/tests/extract_bench"
seven=$(command -v 7z || command -v 7zz) || die "no 7z after installing 7zip"
mkdir -p "$work"
for name in "${images[@]}"; do build_image "$name" && build_chd "$name"; done

tools=(launcher 7z bsdtar cp chd chdman+launcher decode)
# Prints "seconds peak_kib" of one run of a tool.
time_one() {
  local tool=$1 image=$2 out="$work/out-$1" cmd=()
  case $tool in
    launcher) cmd=("$bench" "$image" "$out") ;;
    7z) cmd=("$seven" x -y -bd "-o$out" "$image") ;;
    bsdtar) cmd=(bsdtar -xf "$image" -C "$out") ;;
    cp) cmd=(cp "$image" "$out/image.iso") ;;
    chd) cmd=("$bench" "${image%.iso}.chd" "$out") ;;
    decode) cmd=("$bench" --read "${image%.iso}.chd") ;;
    chdman+launcher) cmd=(sh -c 'chdman extractcd -i "$1" -o "$2/image.cue" -ob "$2/image.iso" >/dev/null 2>&1 &&
                                 "$3" "$2/image.iso" "$2/tree"' sh "${image%.iso}.chd" "$out" "$bench") ;;
  esac
  rm -rf "$out" && mkdir -p "$out"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/peak" "${cmd[@]}" >/dev/null 2>"$work/err" \
    || { cat "$work/err" >&2; die "$tool failed on $image"; }
  end=$(date +%s%N)
  rm -rf "$out"
  printf '%s %s\n' "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')" "$(cat "$work/peak")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
slowest() { sort -g | tail -n 1; }

for name in "${images[@]}"; do
  image="$work/$name.iso"
  cat "$image" >/dev/null  # a warm cache for every tool, the first included
  results="$work/results-$name"
  : >"$results"
  for tool in "${tools[@]}"; do time_one "$tool" "$image" >/dev/null; done  # one untimed round
  for ((run = 0; run < runs; run++)); do
    line="run $((run + 1)):"
    for ((k = 0; k < ${#tools[@]}; k++)); do
      tool=${tools[$(((run + k) % ${#tools[@]}))]}
      sample=$(time_one "$tool" "$image")
      read -r seconds peak <<<"$sample"
      printf '%s %s %s\n' "$tool" "$seconds" "$peak" >>"$results"
      line+=" $tool $seconds s"
    done
    echo "$name $line"
  done
  declare -A med slow peak
  for tool in "${tools[@]}"; do
    med[$tool]=$(awk -v t="$tool" '$1 == t { print $2 }' "$results" | median)
    slow[$tool]=$(awk -v t="$tool" '$1 == t { print $2 }' "$results" | slowest)
    peak[$tool]=$(awk -v t="$tool" '$1 == t { print $3 }' "$results" | slowest)
  done
  size=$(stat -c %s "$image")
  printf '%s.iso: %.2f GiB, %d runs\n' "$name" "$(awk -v s="$size" 'BEGIN { print s / 1073741824 }')" "$runs"
  printf '  %-15s %9s %9s %11s\n' tool median slowest "peak KiB"
  for tool in "${tools[@]}"; do
    printf '  %-15s %8.3fs %8.3fs %11d\n' "$tool" "${med[$tool]}" "${slow[$tool]}" "${peak[$tool]}"
  done
  for peer in 7z bsdtar cp; do
    awk -v p="$peer" -v m="${med[launcher]}" -v pm="${med[$peer]}" -v s="${slow[launcher]}" -v ps="${slow[$peer]}" \
      'BEGIN { printf "  launcher/%s: median %.2f, slowest %.2f\n", p, m / pm, s / ps }'
  done
  for peer in chdman+launcher launcher decode; do
    awk -v p="$peer" -v m="${med[chd]}" -v pm="${med[$peer]}" -v s="${slow[chd]}" -v ps="${slow[$peer]}" \
      'BEGIN { printf "  chd/%s: median %.2f, slowest %.2f\n", p, m / pm, s / ps }'
  done
  unset med slow peak
done

# Verification reads every extracted byte once, like cat of the same files.
if [[ " ${images[*]} " == *" large "* ]]; then
  tree="$work/verify-tree"
  rm -rf "$tree" && "$bench" "$work/large.iso" "$tree" || die "extraction for the verification failed"
  : >"$work/results-verify"
  for ((run = 0; run < runs; run++)); do
    for k in 0 1; do
      if (( (run + k) % 2 )); then tool=cat cmd=(sh -c "cd '$tree' && find . -type f ! -name '.*' -print0 | xargs -0 cat >/dev/null")
      else tool=verify cmd=("$bench" --verify "$tree"); fi
      start=$(date +%s%N)
      "${cmd[@]}" || die "$tool failed on the extracted tree"
      end=$(date +%s%N)
      printf '%s %s\n' "$tool" "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')" >>"$work/results-verify"
    done
  done
  v=$(awk '$1 == "verify" { print $2 }' "$work/results-verify" | median)
  c=$(awk '$1 == "cat" { print $2 }' "$work/results-verify" | median)
  awk -v v="$v" -v c="$c" 'BEGIN { printf "verify the large tree: median %.3fs, cat of its files %.3fs, verify/cat %.2f\n", v, c, v / c }'
  rm -rf "$tree"
fi
