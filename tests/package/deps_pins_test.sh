#!/usr/bin/env bash
# The set-up's choice of third-party source packages, against a fake Debian
# archive: the pins while they are offered; else the newest of the same
# upstream series, said in one line; else a stop that names the way out.
# The Windows build's sources are unpacked from the same choice, and their
# cache entry is named after what was unpacked.
# The archive has only the suites the pins name, so reading any other fails.
set -euo pipefail
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

eval "$(grep -E '^[a-z_]+_pin=\(' "$source_dir/scripts/deps.sh")"
pins=(glfw_pin raylib_pin imgui_pin)

# A source package small enough to fetch: a .dsc and an orig tarball whose
# one folder holds VERSION, the Debian version it was made for.
stanza() {  # root name version
  local root=$1 name=$2 version=$3 pool="pool/main/$2" upstream=${3%-*} f
  mkdir -p "$root/$pool" "$tmp/orig/$name-$version"
  printf 'Format: 3.0 (quilt)\nSource: %s\nVersion: %s\n' "$name" "$version" >"$root/$pool/${name}_$version.dsc"
  printf '%s\n' "$version" >"$tmp/orig/$name-$version/VERSION"
  tar -cJf "$root/$pool/${name}_$upstream.orig.tar.xz" -C "$tmp/orig" "$name-$version"
  printf 'Package: %s\nBinary: lib%s-dev\nVersion: %s\nMaintainer: Test <test@example.org>\n' "$name" "$name" "$version"
  printf 'Architecture: any\nFormat: 3.0 (quilt)\nDirectory: %s\nChecksums-Sha256:\n' "$pool"
  for f in "$root/$pool/${name}_$version.dsc" "$root/$pool/${name}_$upstream.orig.tar.xz"; do
    printf ' %s %s %s\n' "$(sha256sum <"$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "$(basename "$f")"
  done
  echo
}

# archive FOLDER SUITE=name:version… : one Sources index per suite.
archive() {
  local root=$1 entry suite rest
  shift
  rm -rf "$root"
  for entry in "$@"; do
    suite=${entry%%=*} rest=${entry#*=}
    mkdir -p "$root/dists/$suite/main/source"
    for nv in $rest; do stanza "$root" "${nv%%:*}" "${nv#*:}"; done >>"$root/dists/$suite/main/source/Sources"
  done
  for suite in "$root"/dists/*; do
    local sources="$suite/main/source/Sources"
    { printf 'Origin: Test\nDate: Thu, 01 Jan 2026 00:00:00 UTC\nSuite: %s\nCodename: %s\nComponents: main\nArchitectures: source\nSHA256:\n' \
        "$(basename "$suite")" "$(basename "$suite")"
      printf ' %s %s main/source/Sources\n' "$(sha256sum <"$sources" | cut -d' ' -f1)" "$(stat -c %s "$sources")"
    } >"$suite/Release"
  done
}

choose() {  # [mode folder] -> stdout of deps.sh --sources in out, stderr in err, exit code in rc
  rc=0
  LAUNCHER_DEPS_ARCHIVE="file:$tmp/archive" LAUNCHER_DEPS_CACHE="$tmp/cache" \
    "$source_dir/scripts/deps.sh" "${@:---sources}" >"$tmp/out" 2>"$tmp/err" || rc=$?
}

# unpacked FOLDER SUBFOLDER NAME VERSION: the Windows sources hold exactly that version.
unpacked() {
  [ "$(cat "$1/$2/VERSION" 2>/dev/null)" = "$4" ] \
    || fail "Windows sources: $2 is $(cat "$1/$2/VERSION" 2>/dev/null || echo missing), not $4"
  grep -qxF "./${3}_$4.dsc" "$1/VERSIONS" || fail "Windows sources: VERSIONS lacks $3 $4: $(cat "$1/VERSIONS")"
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

# The Windows build beside a newer series (as GLFW 3.5 came next to the 3.4
# pin): it takes the pins, libchdr's and zstd's too, in entries named after them.
entries=()
for var in "${pins[@]}" chdr_pin windows_zstd_pin; do
  declare -n pin=$var
  entries+=("${pin[2]}=${pin[0]}:${pin[1]} ${pin[0]}:9${pin[3]}.0-1")
done
archive "$tmp/archive" "${entries[@]}"
choose --sources "$tmp/win"
[ "$rc" -eq 0 ] || fail "Windows sources: deps.sh failed: $(cat "$tmp/err")"
unpacked "$tmp/win" glfw "${glfw_pin[0]}" "${glfw_pin[1]}"
unpacked "$tmp/win" raylib "${raylib_pin[0]}" "${raylib_pin[1]}"
unpacked "$tmp/win" imgui "${imgui_pin[0]}" "${imgui_pin[1]}"
[ "$(cat "$tmp/out")" = "$("$source_dir/scripts/deps.sh" --pinned-key gui)" ] \
  || fail "Windows sources: entry named $(cat "$tmp/out")"
choose --chdr-sources "$tmp/win-chdr"
[ "$rc" -eq 0 ] || fail "Windows libchdr sources: deps.sh failed: $(cat "$tmp/err")"
unpacked "$tmp/win-chdr" libchdr "${chdr_pin[0]}" "${chdr_pin[1]}"
unpacked "$tmp/win-chdr" zstd "${windows_zstd_pin[0]}" "${windows_zstd_pin[1]}"
[ "$(cat "$tmp/out")" = "$("$source_dir/scripts/deps.sh" --pinned-key chdr)" ] \
  || fail "Windows libchdr sources: entry named $(cat "$tmp/out")"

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
# The Windows build takes the same replacement, says so once, and names its
# entry after what it took.
choose --sources "$tmp/win-moved"
[ "$rc" -eq 0 ] || fail "Windows, pin replaced: deps.sh failed: $(cat "$tmp/err")"
unpacked "$tmp/win-moved" raylib "${moved[0]}" "${moved[3]}.99+ds-2"
unpacked "$tmp/win-moved" glfw "${glfw_pin[0]}" "${glfw_pin[1]}"
[ "$(grep -c "taking" "$tmp/err")" -eq 1 ] || fail "Windows, pin replaced: not said in one line: $(cat "$tmp/err")"
grep -q "${moved[0]}_${moved[3]}.99_ds-2" "$tmp/out" || fail "Windows, pin replaced: entry named $(cat "$tmp/out")"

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
