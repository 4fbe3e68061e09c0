#!/usr/bin/env bash
# Extracts the same disc images with the Windows launcher (under Wine) and the
# Linux one, each into a project of its own, and compares the trees byte for
# byte: the files, .layout, .meta.bin and .checksums. Two ISOs and a CHD of
# the first (chdman createcd). Then --verify, a damaged file, --repair and
# --verify again on the Windows side.
#   extract_compare.sh LAUNCHER_EXE LINUX_LAUNCHER WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 linux=$2 work=$3
source "$here/wine_env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
# Two images: the usual layout, and one with many folders, an empty file and
# a file larger than the copy's buffer.
make_image() {  # name tree-filler
  local tree="$work/tree-$1"
  rm -rf "$tree" && mkdir -p "$tree"
  printf 'BOOT2 = cdrom0:\\SLUS_909.09;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$tree/SYSTEM.CNF"
  { printf '\177ELF'; head -c 200000 /dev/zero | tr '\0' 'V'; } >"$tree/SLUS_909.09"
  "$2" "$tree"
  xorriso -as mkisofs -quiet -V VELMORA_TEST -o "$work/$1.iso" "$tree" >/dev/null 2>&1 || fail "xorriso failed"
}
usual() {
  mkdir -p "$1/DATA/SOUND" "$1/MOVIES"
  head -c 3000000 /dev/urandom >"$1/DATA/WORLD.BIN"
  printf 'demo\n' >"$1/DATA/README.TXT"
  head -c 70000 /dev/urandom >"$1/DATA/SOUND/BGM.SND"
  : >"$1/MOVIES/EMPTY.PSS"
}
many() {
  local d f
  for d in $(seq 1 12); do
    mkdir -p "$1/D$d/SUB"
    for f in $(seq 1 8); do head -c $((d * 997 + f * 4093)) /dev/urandom >"$1/D$d/SUB/F$f.DAT"; done
  done
  head -c 20000000 /dev/urandom >"$1/BIG.BIN"
  : >"$1/D1/ZERO.DAT"
}
make_image usual usual
make_image many many
command -v chdman >/dev/null 2>&1 || fail "chdman not found (install mame-tools)"
rm -f "$work/usual.chd"
chdman createcd -i "$work/usual.iso" -o "$work/usual.chd" >/dev/null 2>&1 || fail "chdman createcd failed"

for image in usual.iso many.iso usual.chd; do
  linux_project="$work/linux-$image" windows_project="$work/windows-$image"
  for project in "$linux_project" "$windows_project"; do
    mkdir -p "$project/config" && : >"$project/config/SLUS_909.09.toml"
  done
  (cd "$linux_project" && "$linux" --extract "$work/$image" >/dev/null) || fail "Linux extraction of $image"
  (cd "$windows_project" && wine_run 900 "$exe" --extract "$(wine_path "$work/$image")" >/dev/null) \
    || fail "Windows extraction of $image exited with $?"
  # .extracted stamps the image's size and time: Windows keeps the time to 100 ns.
  diff -r --exclude=.extracted "$linux_project/recomp/disc" "$windows_project/recomp/disc" \
    || fail "the trees of $image differ"
  for file in .layout .meta.bin .checksums; do
    cmp "$linux_project/recomp/disc/$file" "$windows_project/recomp/disc/$file" || fail "$file of $image differs"
  done
  read -r linux_size linux_time <"$linux_project/recomp/disc/.extracted"
  read -r windows_size windows_time <"$windows_project/recomp/disc/.extracted"
  [ "$linux_size" = "$windows_size" ] && [ $((linux_time / 100)) = $((windows_time / 100)) ] \
    || fail ".extracted of $image: '$linux_size $linux_time' against '$windows_size $windows_time'"
  [ -z "$(ls -A "$work" | grep '\.lock$')" ] || fail "a lock file was left in $work"
  [ -z "$(find "$windows_project/recomp" -name '*.lock')" ] || fail "a lock file was left in recomp/"
  echo "$image: identical ($(find "$windows_project/recomp/disc" -type f | wc -l) files)"
done

# One project on two systems (a dual boot with the game on a shared drive): a
# tree extracted by one is ready on the other for the same image file, whose
# time has nanoseconds Windows does not keep, and the other repairs it.
image="$work/shared.iso"
cp "$work/usual.iso" "$image"
touch -d '@1765432109.123456789' "$image"
choose_on() {  # system project: the image chosen, as that system names it
  if [ "$1" = linux ]; then
    sed -i "s|^iso=.*|iso=$image|" "$2/launcher.ini"
  else
    sed -i "s|^iso=.*|iso=$(wine_path "$image" | sed 's/\\/\\\\/g')|" "$2/launcher.ini"
  fi
}
ready_on() {  # system project: the report of that system says the tree is ready
  rm -f "$2/relatorio-de-suporte.txt"
  choose_on "$@"
  if [ "$1" = linux ]; then
    (cd "$2" && "$linux" --report >/dev/null) || fail "Linux --report in $2"
  else
    (cd "$2" && wine_run 600 "$exe" --report >/dev/null) || fail "Windows --report in $2"
  fi
  grep -q '^Arquivos extra.dos: prontos em' "$2/relatorio-de-suporte.txt" \
    || fail "$1 does not take the tree in $2 as ready: $(grep '^Arquivos extra' "$2/relatorio-de-suporte.txt")"
}
repairs_on() {  # system project: that system repairs a damaged file of the other's tree
  printf 'damaged' | dd of="$2/recomp/disc/DATA/WORLD.BIN" bs=1 seek=10 conv=notrunc 2>/dev/null
  choose_on "$@"
  if [ "$1" = linux ]; then
    (cd "$2" && "$linux" --repair >/dev/null) || fail "Linux --repair of the Windows tree"
  else
    (cd "$2" && wine_run 600 "$exe" --repair >/dev/null) || fail "Windows --repair of the Linux tree"
  fi
  cmp "$2/recomp/disc/DATA/WORLD.BIN" "$work/tree-usual/DATA/WORLD.BIN" || fail "$1 did not repair the tree in $2"
}
for from in linux windows; do
  shared="$work/shared-$from"
  mkdir -p "$shared/config" && : >"$shared/config/SLUS_909.09.toml"
  if [ "$from" = linux ]; then
    (cd "$shared" && "$linux" --extract "$image" >/dev/null) || fail "Linux extraction into $shared"
    other=windows
  else
    (cd "$shared" && wine_run 900 "$exe" --extract "$(wine_path "$image")" >/dev/null) || fail "Windows extraction into $shared"
    other=linux
  fi
  ready_on "$other" "$shared"
  ready_on "$from" "$shared"
  repairs_on "$other" "$shared"
  echo "extracted on $from: ready and repaired on $other"
done

# Verify and repair on the Windows side.
project="$work/windows-usual.iso"
(cd "$project" && wine_run 600 "$exe" --verify >/dev/null) || fail "--verify of an intact tree exited with $?"
printf 'damaged' | dd of="$project/recomp/disc/DATA/WORLD.BIN" bs=1 seek=1000 conv=notrunc 2>/dev/null
rm "$project/recomp/disc/DATA/README.TXT"
set +e
report=$(cd "$project" && wine_run 600 "$exe" --verify | tr -d '\r')
code=$?
set -e
[ "$code" -eq 1 ] || fail "--verify of a damaged tree exited with $code, not 1"
grep -q 'alterado  DATA/WORLD.BIN' <<<"$report" || fail "--verify did not name the changed file: $report"
grep -q 'faltando  DATA/README.TXT' <<<"$report" || fail "--verify did not name the missing file: $report"
(cd "$project" && wine_run 600 "$exe" --repair >/dev/null) || fail "--repair exited with $?"
diff -r --exclude=.extracted "$work/linux-usual.iso/recomp/disc" "$project/recomp/disc" || fail "the repaired tree differs"
(cd "$project" && wine_run 600 "$exe" --verify >/dev/null) || fail "--verify after the repair exited with $?"
echo "verify and repair: passed"
