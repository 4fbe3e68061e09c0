#!/usr/bin/env bash
# ./run.sh builds the launcher alone, without -Werror, and a second start with
# nothing changed neither reconfigures nor rebuilds.
set -euo pipefail
source_dir=$1 version=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LAUNCHER_BUILD_DIR="$tmp/build"

"$source_dir/run.sh" --version >"$tmp/out" 2>"$tmp/first.log" || { cat "$tmp/first.log" >&2; fail "first ./run.sh"; }
grep -q "^Velmora Quenth Launcher $version" "$tmp/out" || fail "./run.sh --version printed: $(cat "$tmp/out")"
[ -x "$tmp/build/launcher" ] || fail "no launcher built"
built=$(find "$tmp/build" -type f -executable -newer "$tmp/build/CMakeCache.txt" -name '*_tests' | head -n 1)
[ -z "$built" ] || fail "./run.sh built a test executable: $built"
[ ! -d "$tmp/build/tests" ] || fail "./run.sh configured the tests"
grep -q -- '-Werror' "$tmp/build/compile_commands.json" && fail "./run.sh builds with -Werror"
grep -q -- '-Wall' "$tmp/build/compile_commands.json" || fail "compile_commands.json has no warning flags at all"

before=$(stat -c %Y.%s "$tmp/build/launcher" "$tmp/build/CMakeCache.txt")
"$source_dir/run.sh" --version >/dev/null 2>"$tmp/second.log" || fail "second ./run.sh"
[ "$(stat -c %Y.%s "$tmp/build/launcher" "$tmp/build/CMakeCache.txt")" = "$before" ] \
  || fail "second ./run.sh relinked or reconfigured: $(cat "$tmp/second.log")"
grep -qE 'Building|Linking' "$tmp/second.log" && fail "second ./run.sh compiled: $(cat "$tmp/second.log")"
grep -q 'Configuring' "$tmp/second.log" && fail "second ./run.sh reconfigured"
echo "run.sh test passed"
