#!/usr/bin/env bash
# Makes sure the dependencies are there, then configures (only when needed) and
# builds into a folder.
#   scripts/build.sh BUILD_DIR [--tests] [--target NAME]... [cmake options...]
# --tests also sets up the test tools; --target builds only the targets named.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
deps_mode=()
targets=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) deps_mode=(--tests) ;;
    --target) targets+=(--target "$2"); shift ;;
    *) options+=("$1") ;;
  esac
  shift
done
prefixes=$("$here/scripts/deps.sh" "${deps_mode[@]}")
prefix=$(sed -n 1p <<<"$prefixes")
chdr=$(sed -n 2p <<<"$prefixes")
# Configure once; again only when the libraries or the options change (CMake
# itself reconfigures when a CMakeLists.txt changes).
wanted=$(printf '%s\n' "$prefix" "$chdr" "${options[@]}")
if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$build_dir/.configured-with" 2>/dev/null)" != "$wanted" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DLAUNCHER_DEPS="$prefix" -DLAUNCHER_CHDR="$chdr" "${options[@]}" >&2
  printf '%s\n' "$wanted" >"$build_dir/.configured-with"
fi
cmake --build "$build_dir" "${targets[@]}" -j "$(nproc 2>/dev/null || echo 2)" >&2
