#!/usr/bin/env bash
# Cross-builds the launcher for 64-bit Windows with Debian's mingw-w64 and
# packs it as dist/velmora-launcher-<version>-windows-x86_64.zip.
#
#   scripts/build_windows.sh                 release build in build-windows/, then the zip
#   scripts/build_windows.sh --tests DIR     test build in DIR (warnings as errors, the
#                                            core tests for Wine), no zip
#   scripts/build_windows.sh --deps          only the cross-built libraries; prints their prefixes
#   scripts/build_windows.sh --out DIR       writes the zip into DIR
#
# GLFW, raylib, Dear ImGui and libchdr come from the same Debian source
# packages as the Linux build, chosen by scripts/deps.sh as it chooses them for
# Linux, libchdr with Debian's mingw-w64 zlib and a zstd cross-built from its
# pinned Debian source,
# GoogleTest from Debian's googletest sources; they are cross-built once and
# cached beside the Linux libraries under ~/.cache/velmora-launcher/, in
# entries of their own. Everything is
# linked statically, so the executable needs no DLL but the system's.
# Progress goes to stderr; stdout carries only the path asked for.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher}
triple=x86_64-w64-mingw32
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

# Bumped whenever the way the Windows libraries are built changes. At 2 the
# entries are named after the versions really built, not after the pins.
windows_recipe=2

say() { printf 'build_windows: %s\n' "$*" >&2; }
die() { printf 'build_windows: ERROR: %s\n' "$*" >&2; exit 1; }

mode=bundle
build_dir="$here/build-windows"
out="$here/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --deps) mode=deps ;;
    --tests) mode=tests; build_dir=${2:?--tests needs a build folder}; shift ;;
    --out) out=${2:?--out needs a folder}; shift ;;
    *) die "unknown option: $1 (see the top of scripts/build_windows.sh)" ;;
  esac
  shift
done

# The cross compiler (POSIX threads), CMake and the sources of GoogleTest and
# xxHash's header; deps.sh installs what is missing (or prints the sudo line).
packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          cmake ninja-build libxxhash-dev libz-mingw-w64-dev)
[ "$mode" = tests ] && packages+=(googletest libgtest-dev wine64)
"$here/scripts/deps.sh" --need "${packages[@]}"
command -v "$triple-g++-posix" >/dev/null 2>&1 || die "$triple-g++-posix not found (install g++-mingw-w64-x86-64-posix)"

jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$cache_root"

cross_cmake() {  # source build prefix [cmake options...]
  local src=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2 \
    && cmake --build "$build" -j "$jobs" >&2 \
    && cmake --install "$build" >&2
}

build_gui_libraries() {  # prefix work (sources unpacked in work/src)
  local prefix=$1 work=$2
  rm -rf "$prefix" && mkdir -p "$prefix"
  say "cross-building GLFW (Win32, static)"
  cross_cmake "$work/src/glfw" "$work/build-glfw" "$prefix" -DGLFW_BUILD_WIN32=ON \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF || die "GLFW cross-build failed"
  say "cross-building raylib (desktop, static, against that GLFW)"
  cross_cmake "$work/src/raylib" "$work/build-raylib" "$prefix" -DUSE_EXTERNAL_GLFW=ON \
    -DPLATFORM=Desktop -DBUILD_EXAMPLES=OFF || die "raylib cross-build failed"
  mkdir -p "$prefix/imgui"
  cp "$work/src/imgui"/*.h "$work/src/imgui"/*.cpp "$prefix/imgui/" || die "cannot copy the Dear ImGui sources"
  cp "$work/src/imgui/LICENSE.txt" "$prefix/imgui/" 2>/dev/null || true
  for notice in glfw/LICENSE.md raylib/LICENSE; do
    [ -f "$work/src/$notice" ] && cp "$work/src/$notice" "$prefix/$(dirname "$notice")-$(basename "$notice")"
  done
  cp "$work/src/VERSIONS" "$prefix/VERSIONS"
  touch "$prefix/.complete"
}

# libchdr, static, against Debian's mingw-w64 zlib and a static zstd built
# here from the pinned source (Debian ships no mingw-w64 zstd); its own LZMA
# and FLAC decoders, as on Linux.
build_chdr() {  # prefix work (sources unpacked in work/src)
  local prefix=$1 work=$2
  rm -rf "$prefix" && mkdir -p "$prefix/lib" "$prefix/include"
  say "cross-building zstd (static)"
  cross_cmake "$work/src/zstd/build/cmake" "$work/build-zstd" "$prefix" -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
    || die "zstd cross-build failed"
  say "cross-building libchdr (static)"
  cmake -S "$work/src/libchdr" -B "$work/build-chdr" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DWITH_SYSTEM_ZLIB=ON -DWITH_SYSTEM_ZSTD=ON >&2 \
    && cmake --build "$work/build-chdr" --target chdr-static chdr-lzma -j "$jobs" >&2 \
    || die "libchdr cross-build failed"
  cp "$work/build-chdr/libchdr-static.a" "$(find "$work/build-chdr" -name libchdr-lzma.a)" "$prefix/lib/" \
    && cp -r "$work/src/libchdr/include/libchdr" "$prefix/include/" \
    && cp "$work/src/libchdr/LICENSE.txt" "$prefix/libchdr-LICENSE.txt" \
    && cp "$work/src/zstd/LICENSE" "$prefix/zstd-LICENSE" \
    && cp "$work/src/VERSIONS" "$prefix/VERSIONS" || die "cannot copy the libchdr build"
  touch "$prefix/.complete"
}

build_googletest() {
  local prefix=$1 work
  [ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest missing (install googletest)"
  work=$(mktemp -d "$cache_root/.windows-work.XXXXXX")
  rm -rf "$prefix" && mkdir -p "$prefix"
  say "cross-building GoogleTest"
  cross_cmake /usr/src/googletest "$work/build" "$prefix" -Dgtest_disable_pthreads=OFF \
    -DCMAKE_CXX_FLAGS="-w" || die "GoogleTest cross-build failed"
  touch "$prefix/.complete"
  rm -rf "$work"
}

# Builds into the shared cache only under its lock, so that two builds started
# at once neither clash nor both do the work.
cached() {  # entry-name build-function -> prints the prefix
  local prefix="$cache_root/$1" build=$2
  if [ ! -f "$prefix/.complete" ]; then
    exec 9>"$cache_root/windows.lock"
    flock 9
    [ -f "$prefix/.complete" ] || "$build" "$prefix"
    exec 9>&-
  fi
  printf '%s\n' "$prefix"
}

usable() { [ -n "$1" ] && [ -f "$1/.complete" ]; }

# Libraries from Debian sources, in an entry named after the versions built.
# Those are the ones deps.sh chooses for Linux: the pins while Debian offers
# them, else the newest of their series. The pins' entry, else the one recorded
# when a pin had to be replaced, is found without reading any index.
cached_sources() {  # gui|chdr build-function -> prints the prefix
  local kind=$1 build=$2 pinned prefix work key
  pinned="$cache_root/windows-r$windows_recipe-$("$here/scripts/deps.sh" --pinned-key "$kind")"
  prefix=$pinned
  usable "$prefix" || prefix=$(cat "$pinned.taken" 2>/dev/null || true)
  if ! usable "$prefix"; then
    exec 9>"$cache_root/windows.lock"
    flock 9
    prefix=$pinned
    usable "$prefix" || prefix=$(cat "$pinned.taken" 2>/dev/null || true)
    if ! usable "$prefix"; then
      work=$(mktemp -d "$cache_root/.windows-work.XXXXXX")
      local mode=--sources
      [ "$kind" = chdr ] && mode=--chdr-sources
      key=$("$here/scripts/deps.sh" "$mode" "$work/src") || { rm -rf "$work"; die "cannot fetch the $kind sources"; }
      prefix="$cache_root/windows-r$windows_recipe-$key"
      usable "$prefix" || "$build" "$prefix" "$work"
      rm -rf "$work"
      [ "$prefix" = "$pinned" ] || printf '%s\n' "$prefix" >"$pinned.taken"
    fi
    exec 9>&-
  fi
  printf '%s\n' "$prefix"
}

gui_prefix=$(cached_sources gui build_gui_libraries)
for f in lib/libraylib.a lib/libglfw3.a include/raylib.h imgui/imgui.h; do
  [ -e "$gui_prefix/$f" ] || die "cross-built libraries incomplete: $gui_prefix/$f missing (delete $gui_prefix and retry)"
done
chdr_prefix=$(cached_sources chdr build_chdr)
for f in lib/libchdr-static.a lib/libchdr-lzma.a lib/libzstd.a include/libchdr/chd.h; do
  [ -e "$chdr_prefix/$f" ] || die "cross-built libchdr incomplete: $chdr_prefix/$f missing (delete $chdr_prefix and retry)"
done
if [ "$mode" = deps ]; then
  printf '%s\n' "$gui_prefix" "$chdr_prefix"
  exit 0
fi

options=(-DLAUNCHER_DEPS="$gui_prefix" -DLAUNCHER_CHDR="$chdr_prefix" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
         -DCMAKE_FIND_ROOT_PATH="$gui_prefix")
if [ "$mode" = tests ]; then
  gtest_version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null | tr '+:~' '___')
  gtest_prefix=$(cached "windows-r$windows_recipe-googletest_$gtest_version" build_googletest)
  options+=(-DLAUNCHER_TESTS=ON -DLAUNCHER_WERROR=ON -DGTest_DIR="$gtest_prefix/lib/cmake/GTest")
else
  options+=(-DLAUNCHER_TESTS=OFF -DCMAKE_BUILD_TYPE=Release)
fi

wanted=$(printf '%s\n' "${options[@]}")
if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$build_dir/.configured-with" 2>/dev/null)" != "$wanted" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja "${options[@]}" >&2
  printf '%s\n' "$wanted" >"$build_dir/.configured-with"
fi
cmake --build "$build_dir" -j "$jobs" >&2
[ "$mode" = tests ] && { printf '%s\n' "$build_dir"; exit 0; }

# The zip holds one folder, launcher/, laid out like the Linux bundle.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build_dir/CMakeCache.txt"
name="velmora-launcher-$version-windows-x86_64"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage/launcher" --strip >/dev/null
(cd "$stage" && find launcher -type f -print0 | LC_ALL=C sort -z \
  | xargs -0 cmake -E tar cf "$out/$name.zip.tmp" --format=zip --mtime=1980-01-01 --) \
  || die "cannot write the zip"
mv "$out/$name.zip.tmp" "$out/$name.zip"
printf '%s\n' "$out/$name.zip"
