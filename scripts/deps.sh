#!/usr/bin/env bash
# Makes sure what the launcher needs on Debian 12 is there, and prints the
# folder that holds the built third-party libraries.
#
#   scripts/deps.sh              build and run-time packages (what ./run.sh needs)
#   scripts/deps.sh --tests      those plus the test tools (what ./test.sh needs)
#   scripts/deps.sh --need PKG…  only these packages (no third-party libraries)
#   scripts/deps.sh --move-pins  moves the pinned source versions below to what
#                                their suites offer today (a deliberate upgrade)
#
# Debian 12 packages GLFW, raylib and Dear ImGui too old (or not at all), so
# their Debian source packages are fetched from newer suites through a private
# apt configuration, built once, and cached outside the clone. Everything else
# comes from the machine's own Debian archive. A missing package is installed
# when running as root; otherwise the exact sudo line is printed and nothing is
# done. With everything in place, no root and no network are needed.
#
# Progress goes to stderr; stdout carries only the prefix paths: the one of
# GLFW, raylib and Dear ImGui, then the one of libchdr (the CHD reader).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

cache_root=${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher}

# Bumped whenever the way the libraries are built changes, so old caches are not reused.
build_recipe=2

# Pinned source packages: name, version, suite that offers it. A version that is
# no longer offered stops the set-up; `scripts/deps.sh --move-pins` moves them.
glfw_pin=(glfw3 3.4-3 trixie)
raylib_pin=(raylib 6.0+ds-2 forky)
imgui_pin=(imgui 1.92.2b+ds-1 forky)
# libchdr (not in Debian 12) has its own cache entry and recipe number.
chdr_pin=(libchdr 0.3.0+dfsg-1 forky)
chdr_recipe=1

# "a|b" is satisfied by either package and installs the first.
build_packages=(
  build-essential cmake ninja-build pkg-config libxxhash-dev zlib1g-dev libzstd-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0
  fonts-noto-core fonts-dejavu-core "zenity|kdialog"
  xz-utils ca-certificates gpgv debian-archive-keyring
)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool openbox x11-utils
  xorriso genisoimage mame-tools libarchive-tools locales desktop-file-utils
)

say() { printf 'deps: %s\n' "$*" >&2; }
die() { printf 'deps: ERROR: %s\n' "$*" >&2; exit 1; }

# One dpkg query for the whole list keeps a start with nothing missing fast.
missing_packages() {
  local installed p name ok
  installed=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' ${*//|/ } 2>/dev/null \
    | awk '$1 == "ii" { print $2 }' | tr '\n' ' ' || true) "
  for p in "$@"; do
    ok=0
    for name in ${p//|/ }; do
      case "$installed" in *" $name "*) ok=1 ;; esac
    done
    [ "$ok" -eq 1 ] || printf '%s\n' "${p%%|*}"
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "missing Debian packages: ${missing[*]}"
    say "install them with this line, then start again:"
    printf '  sudo apt-get install --no-install-recommends %s\n' "${missing[*]}" >&2
    exit 1
  fi
  command -v apt-get >/dev/null 2>&1 || die "apt-get not found; install by hand: ${missing[*]}"
  say "installing Debian packages: ${missing[*]}"
  # Another installer running (a desktop updater, say) is waited for, not failed on.
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y
                 --no-install-recommends "${missing[@]}")
  # The package lists are refreshed only when they are too old to install from.
  if ! "${install[@]}" >&2; then
    apt-get -o DPkg::Lock::Timeout=600 update >&2 || die "apt-get update failed"
    "${install[@]}" >&2 || die "apt-get install failed for: ${missing[*]}"
  fi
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

# A private apt configuration that sees the source indexes of the newer suites,
# in its own work folder (default: work).
read_source_indexes() {
  work="$cache_root/${1:-work}"
  rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/src" "$work/cache/archives/partial"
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
  say "reading Debian source indexes (trixie, forky, sid)"
  apt-get "${apt_opts[@]}" update >&2 || die "cannot read the Debian source indexes"
}

# The cache folder is named after the pins, so it is found without any download.
prefix_for_pins() {
  local key
  key=$(printf '%s\n' "${glfw_pin[0]}_${glfw_pin[1]}" "${imgui_pin[0]}_${imgui_pin[1]}" \
    "${raylib_pin[0]}_${raylib_pin[1]}" | sort | tr '\n' '-' | sed 's/-$//; s/+/_/g')
  printf '%s\n' "$cache_root/r$build_recipe-$key"
}

# Downloads exactly the pinned version; a suite that moved on stops the set-up.
fetch_source() {
  local name=$1 version=$2 suite=$3
  apt-get "${apt_opts[@]}" source --download-only "$name=$version" >&2 2>&1 && return 0
  say "the pinned source package $name $version is no longer offered by Debian (it was in $suite)."
  say "Taking another version could change the build or the look, so nothing was taken."
  die "to move the pins on purpose run: scripts/deps.sh --move-pins (then rebuild and check the launcher)"
}

# The version a suite offers now, read from the file names apt would download.
offered_version() {
  local name=$1 suite=$2 dsc
  dsc=$(apt-get "${apt_opts[@]}" source --print-uris "$name/$suite" 2>/dev/null \
    | awk '{ gsub("\x27", "", $2) } $2 ~ /\.dsc$/ { print $2; exit }')
  [ -n "$dsc" ] || die "suite $suite offers no source package $name"
  dsc=${dsc%.dsc}
  printf '%s\n' "${dsc#"${name}"_}"
}

move_pins() {
  read_source_indexes
  local self="$here/scripts/deps.sh" var name old suite new
  for var in glfw_pin raylib_pin imgui_pin chdr_pin; do
    local -n pin=$var
    name=${pin[0]} old=${pin[1]} suite=${pin[2]}
    new=$(offered_version "$name" "$suite")
    if [ "$new" = "$old" ]; then
      say "$name stays at $old ($suite)"
    else
      sed -i "s|^$var=($name $old $suite)\$|$var=($name $new $suite)|" "$self"
      say "$name moved from $old to $new ($suite)"
    fi
  done
  rm -rf "$work"
  say "the next ./run.sh or ./test.sh builds the new versions; commit scripts/deps.sh once they pass"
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
  local prefix=$1
  read_source_indexes
  src_dir="$work/src"
  (cd "$src_dir" && fetch_source "${glfw_pin[@]}" && fetch_source "${raylib_pin[@]}" && fetch_source "${imgui_pin[@]}")

  local glfw_src raylib_src imgui_src
  glfw_src=$(unpack_orig glfw3)
  raylib_src=$(unpack_orig raylib)
  imgui_src=$(unpack_orig imgui)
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

  # Dear ImGui is compiled into the project; keep its core sources.
  mkdir -p "$prefix/imgui"
  cp "$imgui_src"/*.h "$imgui_src"/*.cpp "$prefix/imgui/" || die "cannot copy the Dear ImGui sources"
  cp "$imgui_src/LICENSE.txt" "$prefix/imgui/" 2>/dev/null || true

  ( cd "$src_dir" && ls ./*.dsc ) >"$prefix/VERSIONS"
  touch "$prefix/.complete"
  rm -rf "$work"
}

# libchdr from its Debian source package (patches applied), static, with
# Debian 12's zlib and zstd and its own LZMA and FLAC decoders. Several
# set-ups may run at once: the lock makes one build and the others wait.
chdr_prefix() {
  printf '%s\n' "$cache_root/chdr-r$chdr_recipe-${chdr_pin[1]//+/_}"
}

build_chdr() {
  local prefix=$1
  exec 9>"$cache_root/.chdr.lock"
  flock 9 || die "cannot lock $cache_root/.chdr.lock"
  if [ ! -f "$prefix/.complete" ]; then
    read_source_indexes work-chdr
    (cd "$work/src" && fetch_source "${chdr_pin[@]}")
    local src="$work/src/libchdr"
    dpkg-source --no-check -x "$work/src/libchdr_${chdr_pin[1]}.dsc" "$src" >&2 || die "cannot unpack libchdr"
    say "building libchdr (static)"
    rm -rf "$prefix" && mkdir -p "$prefix/lib" "$prefix/include"
    cmake -S "$src" -B "$work/build-chdr" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF \
      -DWITH_SYSTEM_ZLIB=ON -DWITH_SYSTEM_ZSTD=ON >&2 \
      && cmake --build "$work/build-chdr" --target chdr-static chdr-lzma -j "$(nproc 2>/dev/null || echo 2)" >&2 \
      || die "libchdr build failed"
    cp "$work/build-chdr/libchdr-static.a" "$(find "$work/build-chdr" -name libchdr-lzma.a)" "$prefix/lib/" \
      && cp -r "$src/include/libchdr" "$prefix/include/" && cp "$src/LICENSE.txt" "$prefix/" \
      || die "cannot copy the libchdr build"
    ( cd "$work/src" && ls ./*.dsc ) >"$prefix/VERSIONS"
    touch "$prefix/.complete"
    rm -rf "$work"
  fi
  exec 9>&-
}

case "${1:-}" in
  --move-pins)
    install_packages "${build_packages[@]}"
    move_pins
    exit 0 ;;
  --need)
    shift
    install_packages "$@"
    exit 0 ;;
  --tests) install_packages "${build_packages[@]}" "${test_packages[@]}" ;;
  "") install_packages "${build_packages[@]}" ;;
  *) die "unknown option: $1 (see the top of scripts/deps.sh)" ;;
esac

mkdir -p "$cache_root"
prefix=$(prefix_for_pins)
[ -f "$prefix/.complete" ] || build_third_party "$prefix"
for f in lib/libraylib.a include/raylib.h imgui/imgui.h; do
  [ -e "$prefix/$f" ] || die "built dependencies incomplete: $prefix/$f missing (delete $prefix and retry)"
done
chdr=$(chdr_prefix)
[ -f "$chdr/.complete" ] || build_chdr "$chdr"
for f in lib/libchdr-static.a lib/libchdr-lzma.a include/libchdr/chd.h; do
  [ -e "$chdr/$f" ] || die "built libchdr incomplete: $chdr/$f missing (delete $chdr and retry)"
done
printf '%s\n' "$prefix" "$chdr"
