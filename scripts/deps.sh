#!/usr/bin/env bash
# Makes sure what the launcher needs on Debian 12 is there, and prints the
# folder that holds the built third-party libraries.
#
#   scripts/deps.sh              build and run-time packages (what ./run.sh needs)
#   scripts/deps.sh --tests      those plus the test tools (what ./test.sh needs)
#   scripts/deps.sh --need PKG…  only these packages (no third-party libraries)
#   scripts/deps.sh --sources    prints the source packages a build would take
#                                now (reads the suites' indexes, builds nothing)
#   scripts/deps.sh --move-pins  moves the pinned source versions below to what
#                                their suites offer today (a deliberate upgrade)
#   scripts/deps.sh --sources DIR  unpacks the GLFW, raylib and Dear ImGui
#                                sources the Linux build takes into
#                                DIR/{glfw,raylib,imgui} (for other builds of
#                                them, such as the Windows one)
#   scripts/deps.sh --chdr-sources DIR  unpacks the libchdr the Linux build
#                                takes and the Windows build's zstd into
#                                DIR/{libchdr,zstd}
#   scripts/deps.sh --pinned-key gui|chdr  prints the name the pins give a
#                                cache entry (reads nothing)
# Both unpacking modes choose versions as the Linux build does, write the
# source packages taken to DIR/VERSIONS and print the name of a cache entry
# for exactly those versions.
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

# Pinned source packages: name, version, suite that offers it, upstream series.
# The pin is built while its suite offers it. When Debian no longer does, the
# newest version of the same upstream series that the pinned suites offer is
# built instead (said in one line) and kept for later starts; with none, the
# set-up stops. `scripts/deps.sh --move-pins` moves the pins on purpose.
glfw_pin=(glfw3 3.4-3 trixie 3.4)
raylib_pin=(raylib 6.0+ds-2 forky 6)
imgui_pin=(imgui 1.92.2b+ds-1 forky 1.92)
pins=(glfw_pin raylib_pin imgui_pin)
# libchdr (not in Debian 12) has a cache entry of its own, with its own recipe
# number; it follows the same rule when its pin is gone.
chdr_pin=(libchdr 0.3.0+dfsg-1 forky 0.3)
chdr_recipe=1
# zstd for the Windows build of libchdr: Debian ships no mingw-w64 build of it
# (zlib it does, libz-mingw-w64-dev), so scripts/build_windows.sh cross-builds
# this source package, the zstd release libchdr 0.3 itself is made with.
windows_zstd_pin=(libzstd 1.5.7+dfsg-1 trixie 1.5)

# "a|b" is satisfied by either package and installs the first. g++ and make,
# not build-essential: that adds dpkg-dev and Perl (50 MB) the build never uses.
build_packages=(
  g++ make cmake ninja-build pkg-config libxxhash-dev libfontconfig-dev zlib1g-dev libzstd-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0
  fonts-noto-core fonts-dejavu-core
  xz-utils ca-certificates gpgv debian-archive-keyring
)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool openbox x11-utils
  xorriso genisoimage mame-tools libarchive-tools locales desktop-file-utils clang-tools-16
  fonts-noto-cjk fonts-noto-color-emoji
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
# LAUNCHER_DEPS_ARCHIVE=file:/FOLDER reads a local archive instead (the tests'
# fake suites); being the user's own folder, it is read without signatures.
archive_uri() {
  local uri=""
  if [ -n "${LAUNCHER_DEPS_ARCHIVE:-}" ]; then
    case "$LAUNCHER_DEPS_ARCHIVE" in
      file:/*) printf '%s\n' "$LAUNCHER_DEPS_ARCHIVE"; return 0 ;;
      *) die "LAUNCHER_DEPS_ARCHIVE must be a local file:/ archive" ;;
    esac
  fi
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

# The suites the pins name, each once.
pin_suites() {
  local var
  for var in "${pins[@]}" chdr_pin windows_zstd_pin; do
    local -n pin=$var
    printf '%s\n' "${pin[2]}"
  done | awk '!seen[$0]++' | tr '\n' ' '
}

# A private apt configuration that sees the source indexes of the pinned suites only.
read_source_indexes() {  # [work folder name]
  work=${source_work:-$cache_root/${1:-work}}
  rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/src" "$work/cache/archives/partial"
  local uri suite suites signed keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uri=$(archive_uri)
  if [ -n "${LAUNCHER_DEPS_ARCHIVE:-}" ]; then
    signed="trusted=yes"
  else
    [ -f "$keyring" ] || die "Debian archive keyring missing ($keyring); install debian-archive-keyring"
    signed="signed-by=$keyring"
  fi
  suites=$(pin_suites)
  for suite in $suites; do
    echo "deb-src [$signed] $uri $suite main"
  done >"$work/sources.list"
  apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
            -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
            -o "APT::Sandbox::User=root")
  say "reading Debian source indexes (${suites% })"
  apt-get "${apt_opts[@]}" update >&2 || die "cannot read the Debian source indexes"
}

# A cache folder is named after the versions built, so it is found without any download.
key_for() {  # name=version… -> the name
  printf '%s\n' "$(printf '%s\n' "$@" | tr '=' '_' | sort | tr '\n' '-' | sed 's/-$//; s/+/_/g')"
}

prefix_for() {  # name=version… -> the folder
  printf '%s\n' "$cache_root/r$build_recipe-$(key_for "$@")"
}

pinned_versions() {  # pin variable… -> name=version, one a line
  local var
  for var in "$@"; do
    local -n pin=$var
    printf '%s=%s\n' "${pin[0]}" "${pin[1]}"
  done
}

# The upstream part of a Debian version: no epoch, no revision, no repack suffix.
upstream_of() {
  local v=${1#*:}
  v=${v%-*}
  printf '%s\n' "${v%%+*}"
}

# Every version of a source package the suites read offer, newest first.
offered_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null \
    | awk -v name="$1" '/^Package:/ { p = $2 } /^Version:/ && p == name { print $2 }' \
    | sort -u | sort -r -V
}

# The version of a pin to build: the pin while it is offered, else the newest
# of its upstream series; stops the set-up when the series is gone.
choose_version() {  # pin variable -> version
  local -n pin=$1
  local name=${pin[0]} version=${pin[1]} suite=${pin[2]} series=${pin[3]}
  local offered v best=""
  offered=$(offered_versions "$name")
  if printf '%s\n' "$offered" | grep -qxF -- "$version"; then
    printf '%s\n' "$version"
    return 0
  fi
  while read -r v; do
    [ -n "$v" ] || continue
    case "$(upstream_of "$v")" in
      "$series" | "$series".*) ;;
      *) continue ;;
    esac
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done <<<"$offered"
  if [ -z "$best" ]; then
    say "the pinned source package $name $version is no longer offered by Debian (it was in $suite),"
    say "and no other $name $series.x is: offered now: $(printf '%s ' $offered)"
    die "to move the pins on purpose run: scripts/deps.sh --move-pins (then rebuild and check the launcher)"
  fi
  say "$name $version is no longer offered by Debian; taking $best, the newest $name $series.x, in its place"
  printf '%s\n' "$best"
}

# name=version of every library to build, one a line: the one choice both the
# Linux and the Windows builds make, so the two always build the same sources.
choose_sources() {  # pin variable…
  local var version
  for var in "$@"; do
    local -n pin=$var
    version=$(choose_version "$var") || exit 1
    printf '%s=%s\n' "${pin[0]}" "$version"
  done
}

fetch_source() {  # name=version
  case "$1" in *=?*) ;; *) die "fetch_source needs name=version, not $1" ;; esac
  apt-get "${apt_opts[@]}" source --download-only "$1" >&2 2>&1 || die "cannot download the source package $1"
}

# Fetches exactly the chosen name=version lines into $src_dir.
fetch_chosen() {
  local source
  for source in "$@"; do (cd "$src_dir" && fetch_source "$source") || exit 1; done
}

# The version a suite offers now, read from the file names apt would download.
offered_in_suite() {
  local name=$1 suite=$2 dsc
  dsc=$(apt-get "${apt_opts[@]}" source --print-uris "$name/$suite" 2>/dev/null \
    | awk '{ gsub("\x27", "", $2) } $2 ~ /\.dsc$/ { print $2; exit }')
  [ -n "$dsc" ] || die "suite $suite offers no source package $name"
  dsc=${dsc%.dsc}
  printf '%s\n' "${dsc#"${name}"_}"
}

move_pins() {
  read_source_indexes
  local self="$here/scripts/deps.sh" var name old suite series new
  for var in "${pins[@]}" chdr_pin windows_zstd_pin; do
    local -n pin=$var
    name=${pin[0]} old=${pin[1]} suite=${pin[2]} series=${pin[3]}
    new=$(offered_in_suite "$name" "$suite")
    if [ "$new" = "$old" ]; then
      say "$name stays at $old ($suite)"
    else
      sed -i "s|^$var=($name $old $suite $series)\$|$var=($name $new $suite $series)|" "$self"
      say "$name moved from $old to $new ($suite); check that its upstream series is still $series"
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

# Builds what choose_sources took, unless a folder for exactly those versions
# is there already; records it as the build for these pins; prints the folder.
build_third_party() {
  local chosen prefix
  read_source_indexes
  mapfile -t chosen < <(choose_sources "${pins[@]}")
  [ ${#chosen[@]} -eq ${#pins[@]} ] || die "could not choose the source packages"
  prefix=$(prefix_for "${chosen[@]}")
  if [ ! -f "$prefix/.complete" ]; then
    build_into "$prefix" "${chosen[@]}"
  fi
  rm -rf "$work"
  printf '%s\n' "$prefix" >"$taken_record.tmp" && mv "$taken_record.tmp" "$taken_record"
  printf '%s\n' "$prefix"
}

build_into() {  # prefix name=version…
  local prefix=$1
  shift
  src_dir="$work/src"
  fetch_chosen "$@"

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
}

# The sources the Linux build takes for these pins, unpacked into DEST for a
# build other than the one cached here, such as the Windows one; prints the
# name of a cache entry for exactly what was unpacked.
unpack_chosen_into() {  # dest name:folder… -- pin variable…
  local dest=$1
  shift
  local folders=()
  while [ "$1" != "--" ]; do folders+=("$1"); shift; done
  shift
  local pin_vars=("$@") chosen
  source_work="$dest/.apt"
  read_source_indexes
  src_dir="$work/src"
  mapfile -t chosen < <(choose_sources "${pin_vars[@]}")
  [ ${#chosen[@]} -eq ${#pin_vars[@]} ] || die "could not choose the source packages"
  fetch_chosen "${chosen[@]}"
  local name from
  for name in "${folders[@]}"; do
    from=$(unpack_orig "${name%%:*}")
    rm -rf "${dest:?}/${name#*:}" && mv "$from" "$dest/${name#*:}"
  done
  ( cd "$src_dir" && ls ./*.dsc ) >"$dest/VERSIONS"
  rm -rf "$work"
  key_for "${chosen[@]}"
}

# libchdr from its Debian source package (its upstream tarball: the one Debian
# patch is for x32 only), static, with Debian 12's zlib and zstd and its own
# LZMA and FLAC decoders. Several set-ups may run at once: the lock makes one
# build and the others wait. Its folder is named after the version built.
chdr_prefix_for() {  # version -> the folder
  printf '%s\n' "$cache_root/chdr-r$chdr_recipe-${1//+/_}"
}

build_chdr() {  # -> prints the folder
  local pinned version prefix
  pinned=$(chdr_prefix_for "${chdr_pin[1]}")
  exec 9>"$cache_root/.chdr.lock"
  flock 9 || die "cannot lock $cache_root/.chdr.lock"
  prefix=$pinned
  usable "$prefix" || prefix=$(cat "$pinned.taken" 2>/dev/null || true)
  if ! usable "$prefix"; then
    read_source_indexes work-chdr
    src_dir="$work/src"
    version=$(choose_version chdr_pin) || exit 1
    prefix=$(chdr_prefix_for "$version")
    if ! usable "$prefix"; then
      fetch_chosen "${chdr_pin[0]}=$version"
      local src
      src=$(unpack_orig libchdr)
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
      ( cd "$src_dir" && ls ./*.dsc ) >"$prefix/VERSIONS"
      touch "$prefix/.complete"
    fi
    [ "$prefix" = "$pinned" ] || printf '%s\n' "$prefix" >"$pinned.taken"
    rm -rf "$work"
  fi
  exec 9>&-
  printf '%s\n' "$prefix"
}

usable() { [ -n "$1" ] && [ -f "$1/.complete" ]; }

case "${1:-}" in
  --pinned-key)
    case "${2:-}" in
      gui) key_for $(pinned_versions "${pins[@]}") ;;
      chdr) key_for $(pinned_versions chdr_pin windows_zstd_pin) ;;
      *) die "--pinned-key needs gui or chdr" ;;
    esac
    exit 0 ;;
  --chdr-sources)
    [ -n "${2:-}" ] || die "--chdr-sources needs a folder"
    install_packages xz-utils ca-certificates gpgv debian-archive-keyring
    mkdir -p "$2"
    unpack_chosen_into "$(cd "$2" && pwd)" libchdr:libchdr libzstd:zstd -- chdr_pin windows_zstd_pin
    exit 0 ;;
  --sources)
    if [ -z "${2:-}" ]; then
      install_packages xz-utils ca-certificates gpgv debian-archive-keyring
      mkdir -p "$cache_root"
      read_source_indexes
      choose_sources "${pins[@]}"
      rm -rf "$work"
      exit 0
    fi
    install_packages "${build_packages[@]}"
    mkdir -p "$2"
    unpack_chosen_into "$(cd "$2" && pwd)" glfw3:glfw raylib:raylib imgui:imgui -- "${pins[@]}"
    exit 0 ;;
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

# The pins' own folder, else the folder recorded when a version had to be
# replaced: either way a start with everything built reads no index.
mkdir -p "$cache_root"
pinned_prefix=$(prefix_for $(pinned_versions "${pins[@]}"))
taken_record="$pinned_prefix.taken"
prefix=$pinned_prefix
usable "$prefix" || prefix=$(cat "$taken_record" 2>/dev/null || true)
if ! usable "$prefix"; then
  # Several set-ups may start at once: one builds, the others wait and reuse it.
  exec {lock}>"$cache_root/.build.lock"
  flock "$lock"
  prefix=$pinned_prefix
  usable "$prefix" || prefix=$(cat "$taken_record" 2>/dev/null || true)
  usable "$prefix" || prefix=$(build_third_party)
  flock -u "$lock"
fi
for f in lib/libraylib.a include/raylib.h imgui/imgui.h; do
  [ -e "$prefix/$f" ] || die "built dependencies incomplete: $prefix/$f missing (delete $prefix and retry)"
done
chdr=$(chdr_prefix_for "${chdr_pin[1]}")
usable "$chdr" || chdr=$(cat "$chdr.taken" 2>/dev/null || true)
usable "$chdr" || chdr=$(build_chdr)
for f in lib/libchdr-static.a lib/libchdr-lzma.a include/libchdr/chd.h; do
  [ -e "$chdr/$f" ] || die "built libchdr incomplete: $chdr/$f missing (delete $chdr and retry)"
done
printf '%s\n' "$prefix" "$chdr"
