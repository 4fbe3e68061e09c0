#!/usr/bin/env bash
# Builds the release bundle dist/<name>-<version>-linux-x86_64.tar.gz: a folder
# `launcher/` that a player unpacks into the game's project folder, holding the
# executable and the files it reads beside it (the same layout as
# `cmake --install BUILD --prefix PROJECT/launcher`).
#   scripts/bundle.sh                  release build in build-bundle/, bundle in dist/
#   scripts/bundle.sh --from BUILD_DIR bundles an existing build instead
#   scripts/bundle.sh --out DIR        writes the bundle into DIR
# Prints the bundle's path.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=""
out="$here/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --from) build_dir=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "bundle: unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$build_dir" ]; then
  build_dir="$here/build-bundle"
  "$here/scripts/build.sh" "$build_dir" --target launcher \
    -DLAUNCHER_TESTS=OFF -DLAUNCHER_WERROR=OFF -DCMAKE_BUILD_TYPE=Release
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || { echo "bundle: no project version in $build_dir/CMakeCache.txt" >&2; exit 1; }
name="velmora-launcher-$version-linux-$(uname -m | sed 's/amd64/x86_64/')"

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage/launcher" --strip >/dev/null
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$stage" -czf "$out/$name.tar.gz.tmp" launcher
mv "$out/$name.tar.gz.tmp" "$out/$name.tar.gz"
printf '%s\n' "$out/$name.tar.gz"
