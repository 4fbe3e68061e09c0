#!/usr/bin/env bash
# The built launcher's options, run as a player would from a terminal.
set -euo pipefail
launcher=$1 source_dir=$2 version=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$launcher" --version >"$tmp/out" 2>"$tmp/err" || fail "--version exited with $?"
line=$(cat "$tmp/out")
if [ -e "$source_dir/.git" ] && command -v git >/dev/null 2>&1; then
  # A commit of this clone, perhaps with local changes (the build may predate the last commit).
  revision=$(printf '%s\n' "$line" | sed -n 's/^Velmora Quenth Launcher '"$version"' (git \([0-9a-f]\{12\}\)\(-modificado\)\{0,1\})$/\1/p')
  [ -n "$revision" ] || fail "--version printed '$line'"
  git -C "$source_dir" cat-file -e "$revision^{commit}" || fail "--version names no commit of this clone: '$line'"
else
  [ "$line" = "Velmora Quenth Launcher $version" ] || fail "--version printed '$line'"
fi
[ ! -s "$tmp/err" ] || fail "--version wrote to stderr"

"$launcher" --help >"$tmp/out" 2>"$tmp/err" || fail "--help exited with $?"
head -n 1 "$tmp/out" | grep -qx 'Uso: launcher \[opção\]' || fail "--help printed: $(cat "$tmp/out")"
grep -q -- '--version' "$tmp/out" || fail "--help does not list --version"

for bad in --bogus -v extra-argument; do
  code=0
  "$launcher" "$bad" >"$tmp/out" 2>"$tmp/err" || code=$?
  [ "$code" -eq 2 ] || fail "$bad exited with $code, expected 2"
  [ ! -s "$tmp/out" ] || fail "$bad wrote to stdout"
  grep -q 'Uso: launcher' "$tmp/err" || fail "$bad did not print the usage"
done
echo "command line test passed"
