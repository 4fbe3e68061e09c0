#!/usr/bin/env bash
# The set-up's choice of third-party source packages, against a fake Debian
# archive: the pins while they are offered; else the newest of the same
# upstream series, said in one line; else a stop that names the way out.
# The archive has only the suites the pins name, so reading any other fails.
set -euo pipefail
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

eval "$(grep -E '^[a-z]+_pin=\(' "$source_dir/scripts/deps.sh")"
pins=(glfw_pin raylib_pin imgui_pin)

stanza() {  # name version
  printf 'Package: %s\nBinary: lib%s-dev\nVersion: %s\nMaintainer: Test <test@example.org>\n' "$1" "$1" "$2"
  printf 'Architecture: any\nFormat: 3.0 (quilt)\nDirectory: pool/main/%s\n' "$1"
  printf 'Files:\n d41d8cd98f00b204e9800998ecf8427e 0 %s_%s.dsc\n\n' "$1" "$2"
}

# archive FOLDER SUITE=name:version… : one Sources index per suite.
archive() {
  local root=$1 entry suite rest
  shift
  rm -rf "$root"
  for entry in "$@"; do
    suite=${entry%%=*} rest=${entry#*=}
    mkdir -p "$root/dists/$suite/main/source"
    for nv in $rest; do stanza "${nv%%:*}" "${nv#*:}"; done >>"$root/dists/$suite/main/source/Sources"
  done
  for suite in "$root"/dists/*; do
    local sources="$suite/main/source/Sources"
    { printf 'Origin: Test\nDate: Thu, 01 Jan 2026 00:00:00 UTC\nSuite: %s\nCodename: %s\nComponents: main\nArchitectures: source\nSHA256:\n' \
        "$(basename "$suite")" "$(basename "$suite")"
      printf ' %s %s main/source/Sources\n' "$(sha256sum <"$sources" | cut -d' ' -f1)" "$(stat -c %s "$sources")"
    } >"$suite/Release"
  done
}

choose() {  # -> stdout of deps.sh --sources in out, stderr in err, exit code in rc
  rc=0
  LAUNCHER_DEPS_ARCHIVE="file:$tmp/archive" LAUNCHER_DEPS_CACHE="$tmp/cache" \
    "$source_dir/scripts/deps.sh" --sources >"$tmp/out" 2>"$tmp/err" || rc=$?
}

# Every pin offered in its own suite, beside newer versions of the same series.
entries=()
for var in "${pins[@]}"; do
  declare -n pin=$var
  entries+=("${pin[2]}=${pin[0]}:${pin[1]} ${pin[0]}:${pin[3]}.99-1")
done
archive "$tmp/archive" "${entries[@]}"
choose
[ "$rc" -eq 0 ] || fail "all pins offered: deps.sh failed: $(cat "$tmp/err")"
for var in "${pins[@]}"; do
  declare -n pin=$var
  grep -qxF "${pin[0]}=${pin[1]}" "$tmp/out" || fail "all pins offered: ${pin[0]} not at its pin: $(cat "$tmp/out")"
done
grep -q 'taking' "$tmp/err" && fail "all pins offered, yet a replacement was said: $(cat "$tmp/err")"

# raylib's pin gone: two versions of its series and one of the next series.
declare -n moved=raylib_pin
entries=()
for var in glfw_pin imgui_pin; do
  declare -n pin=$var
  entries+=("${pin[2]}=${pin[0]}:${pin[1]}")
done
archive "$tmp/archive" "${entries[@]}" \
  "${moved[2]}=${moved[0]}:${moved[3]}.98+ds-1 ${moved[0]}:${moved[3]}.99+ds-2 ${moved[0]}:9${moved[3]}.0+ds-1"
choose
[ "$rc" -eq 0 ] || fail "pin replaced: deps.sh failed: $(cat "$tmp/err")"
grep -qxF "${moved[0]}=${moved[3]}.99+ds-2" "$tmp/out" || fail "pin replaced: took $(cat "$tmp/out")"
[ "$(grep -c "taking" "$tmp/err")" -eq 1 ] || fail "pin replaced: not said in one line: $(cat "$tmp/err")"
grep -q "${moved[0]} ${moved[1]} is no longer offered.*taking ${moved[3]}.99+ds-2" "$tmp/err" \
  || fail "pin replaced: the line does not name both versions: $(cat "$tmp/err")"

# The series gone too: the set-up stops and names the way out.
archive "$tmp/archive" "${entries[@]}" "${moved[2]}=${moved[0]}:9${moved[3]}.0+ds-1"
choose
[ "$rc" -ne 0 ] || fail "series gone: deps.sh went on with $(cat "$tmp/out")"
grep -q -- '--move-pins' "$tmp/err" || fail "series gone: no way out named: $(cat "$tmp/err")"
[ ! -d "$tmp/cache/work" ] || [ -z "$(ls -A "$tmp/cache/work/src" 2>/dev/null)" ] || fail "series gone: something was downloaded"
# A build that replaced a pin is recorded: later starts take it without
# reading any index (the archive named here does not exist).
pinned_key=$(for var in "${pins[@]}"; do declare -n pin=$var; echo "${pin[0]}_${pin[1]}"; done | sort | tr '\n' '-' \
  | sed 's/-$//; s/+/_/g')
recipe=$(sed -n 's/^build_recipe=//p' "$source_dir/scripts/deps.sh")
taken="$tmp/cache/r$recipe-taken-elsewhere"
mkdir -p "$taken/lib" "$taken/include" "$taken/imgui"
: >"$taken/lib/libraylib.a"; : >"$taken/include/raylib.h"; : >"$taken/imgui/imgui.h"; : >"$taken/.complete"
printf '%s\n' "$taken" >"$tmp/cache/r$recipe-$pinned_key.taken"
# libchdr's own cache entry is in place too.
chdr="$tmp/cache/chdr-r$(sed -n 's/^chdr_recipe=//p' "$source_dir/scripts/deps.sh")-${chdr_pin[1]//+/_}"
mkdir -p "$chdr/lib" "$chdr/include/libchdr"
: >"$chdr/lib/libchdr-static.a"; : >"$chdr/lib/libchdr-lzma.a"; : >"$chdr/include/libchdr/chd.h"; : >"$chdr/.complete"
prefixes=$(LAUNCHER_DEPS_ARCHIVE="file:$tmp/no-archive" LAUNCHER_DEPS_CACHE="$tmp/cache" \
  "$source_dir/scripts/deps.sh" 2>"$tmp/err") || fail "recorded build: deps.sh failed: $(cat "$tmp/err")"
prefix=$(sed -n 1p <<<"$prefixes")
[ "$prefix" = "$taken" ] || fail "recorded build: deps.sh chose $prefix"
[ "$(sed -n 2p <<<"$prefixes")" = "$chdr" ] || fail "recorded build: libchdr from $(sed -n 2p <<<"$prefixes")"
grep -q "reading" "$tmp/err" && fail "recorded build: the indexes were read again: $(cat "$tmp/err")"
echo "deps pins test passed"
