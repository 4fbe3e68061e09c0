#!/usr/bin/env bash
# Installs everything the launcher needs to build and test on Debian 12, and
# prints the folder that holds the built third-party libraries.
#
# Debian 12 packages GLFW, raylib and Dear ImGui too old (or not at all), so
# their Debian source packages are fetched from newer suites through a private
# apt configuration, built once, and cached outside the clone. Everything else
# comes from the machine's own Debian archive.
#
# Progress goes to stderr; stdout carries only the prefix path.
set -euo pipefail

cache_root=${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher}

# Bumped whenever the way the libraries are built changes, so old caches are not reused.
build_recipe=2

# Pinned source packages: name, version, suite that offers it.
glfw_pin=(glfw3 3.4-3 trixie)
raylib_pin=(raylib 6.0+ds-2 forky)
imgui_pin=(imgui 1.92.2b+ds-1 forky)

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth xdotool
  fonts-noto-core fonts-dejavu-core
  xorriso libarchive-tools libxxhash-dev
  xz-utils ca-certificates gpgv locales
)

say() { printf 'deps: %s\n' "$*" >&2; }
die() { printf 'deps: ERROR: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else die "need root (or sudo) to run: $*"
  fi
}

install_system_packages() {
  local missing=()
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null 2>&1 || die "apt-get not found; install by hand: ${missing[*]}"
  say "installing Debian packages: ${missing[*]}"
  as_root apt-get update >&2 || die "apt-get update failed"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 \
    || die "apt-get install failed for: ${missing[*]}"
}

# The machine's own Debian archive address, so that none is written here.
archive_uri() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|ftp|file):/) { print $i; exit } }' \
      /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || die "could not read a Debian archive address from the apt sources"
  printf '%s\n' "$uri"
}

# Downloads one source package into $src_dir: the pinned version if the suite
# still has it, otherwise whatever that suite offers now.
fetch_source() {
  local name=$1 version=$2 suite=$3
  if ! apt-get "${apt_opts[@]}" source --download-only "$name=$version" >&2 2>&1; then
    say "$name $version is gone; taking $name from $suite"
    apt-get "${apt_opts[@]}" source --download-only "$name/$suite" >&2 \
      || die "cannot download the Debian source package '$name' (suite $suite)"
  fi
}

unpack_orig() {  # name -> prints the unpacked folder
  local name=$1 tarball
  tarball=$(ls "$src_dir/${name}"_*.orig.tar.* 2>/dev/null | head -n 1)
  [ -n "$tarball" ] || die "no orig tarball for $name in $src_dir"
  local dest="$src_dir/unpacked-$name"
  rm -rf "$dest" && mkdir -p "$dest"
  tar -xf "$tarball" -C "$dest" || die "cannot unpack $tarball"
  local top
  top=$(find "$dest" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$top" ] || die "empty tarball $tarball"
  printf '%s\n' "$top"
}

build_third_party() {
  local work="$cache_root/work"
  rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/src"
  src_dir="$work/src"
  local uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  [ -f "$keyring" ] || die "Debian archive keyring missing ($keyring); install debian-archive-keyring"
  uri=$(archive_uri)
  {
    for suite in trixie forky sid; do
      echo "deb-src [signed-by=$keyring] $uri $suite main"
    done
  } >"$work/sources.list"
  apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
            -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
            -o "APT::Sandbox::User=root")
  mkdir -p "$work/cache/archives/partial"
  say "reading Debian source indexes (trixie, forky, sid)"
  apt-get "${apt_opts[@]}" update >&2 || die "cannot read the Debian source indexes"
  (cd "$src_dir" && fetch_source "${glfw_pin[@]}" && fetch_source "${raylib_pin[@]}" && fetch_source "${imgui_pin[@]}")

  local glfw_src raylib_src imgui_src
  glfw_src=$(unpack_orig glfw3)
  raylib_src=$(unpack_orig raylib)
  imgui_src=$(unpack_orig imgui)
  local key
  key=$(cd "$src_dir" && ls glfw3_*.dsc raylib_*.dsc imgui_*.dsc | sed 's/\.dsc$//' | tr '\n' '-' | sed 's/-$//; s/+/_/g')
  local prefix="$cache_root/r$build_recipe-$key"
  if [ -f "$prefix/.complete" ]; then
    printf '%s\n' "$prefix" >"$cache_root/current"
    return 0
  fi
  rm -rf "$prefix" && mkdir -p "$prefix"

  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  say "building GLFW (X11 only, static)"
  cmake -S "$glfw_src" -B "$work/build-glfw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_WAYLAND=OFF -DGLFW_BUILD_X11=ON \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF >&2 \
    && cmake --build "$work/build-glfw" -j "$jobs" >&2 \
    && cmake --install "$work/build-glfw" >&2 || die "GLFW build failed"

  say "building raylib (static, against that GLFW)"
  cmake -S "$raylib_src" -B "$work/build-raylib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF -DUSE_EXTERNAL_GLFW=ON -DPLATFORM=Desktop \
    -DBUILD_EXAMPLES=OFF >&2 \
    && cmake --build "$work/build-raylib" -j "$jobs" >&2 \
    && cmake --install "$work/build-raylib" >&2 || die "raylib build failed"

  # Dear ImGui is compiled into the project; keep its core sources and the
  # backends folder (read as reference only).
  mkdir -p "$prefix/imgui"
  cp "$imgui_src"/*.h "$imgui_src"/*.cpp "$prefix/imgui/" || die "cannot copy the Dear ImGui sources"
  cp "$imgui_src/LICENSE.txt" "$prefix/imgui/" 2>/dev/null || true

  ( cd "$src_dir" && ls ./*.dsc ) >"$prefix/VERSIONS"
  touch "$prefix/.complete"
  printf '%s\n' "$prefix" >"$cache_root/current"
  rm -rf "$work"
}

install_system_packages
mkdir -p "$cache_root"
prefix=""
if [ -f "$cache_root/current" ]; then
  prefix=$(cat "$cache_root/current")
  case "$(basename "$prefix")" in r$build_recipe-*) ;; *) prefix="" ;; esac
fi
if [ -z "$prefix" ] || [ ! -f "$prefix/.complete" ]; then
  build_third_party
  prefix=$(cat "$cache_root/current")
fi
for f in lib/libraylib.a include/raylib.h imgui/imgui.h; do
  [ -e "$prefix/$f" ] || die "built dependencies incomplete: $prefix/$f missing (delete $cache_root and retry)"
done
printf '%s\n' "$prefix"
