#!/usr/bin/env bash
# Installs the dependencies if needed, then configures and builds into a folder.
# Usage: scripts/build.sh BUILD_DIR [extra cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
prefix=$("$here/scripts/deps.sh")
if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$build_dir/.deps-prefix" 2>/dev/null)" != "$prefix" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DLAUNCHER_DEPS="$prefix" "$@" >&2
  printf '%s\n' "$prefix" >"$build_dir/.deps-prefix"
fi
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" >&2
