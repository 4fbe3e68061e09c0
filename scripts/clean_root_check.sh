#!/usr/bin/env bash
# Checks the launcher on a clean Debian 12: a minimal root made with debootstrap,
# entered with chroot, drawing on a virtual screen (Xvfb) of this machine.
#   scripts/clean_root_check.sh [--bundle FILE] [--first-start]
#   scripts/clean_root_check.sh --ci
# Bundle check (always): the root gets only the X11 and OpenGL run-time
# libraries a desktop has; the bundle (FILE, or one made by scripts/bundle.sh)
# is unpacked as the launcher/ folder of a project in a player's home and run
# as that player with LAUNCHER_SHOT; the screenshot is left in dist/clean-root/.
# --first-start: in another fresh root, with this machine's package cache,
# shows what ./run.sh asks of a player without root (it must be one sudo line),
# then times the first and the second ./run.sh of a clone of this repository's
# HEAD as root (scripts/start_time.sh) and counts the packages and megabytes
# the first one installed — the figures of a new player's first start.
# --ci: only this, in a fresh root: a clone of this repository's HEAD runs
# .ci/run as root with an empty library cache, so the README's test command is
# shown to set up, build and pass everything on a new machine, the Windows
# build under Wine included; prints its time and the packages it installed.
# Needs root (debootstrap, chroot, mounts) and the network (the Debian archive).
# The pristine root is kept under ~/.cache/velmora-launcher/roots/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=""
first_start=0
ci=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift ;;
    --first-start) first_start=1 ;;
    --ci) ci=1 ;;
    *) echo "clean_root_check: unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

say() { printf 'clean-root: %s\n' "$*" >&2; }
die() { printf 'clean-root: FAIL: %s\n' "$*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot and mounts)"

"$here/scripts/deps.sh" --need debootstrap xvfb xauth xdotool
cache_root=${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher}
roots="$cache_root/roots"
pristine="$roots/bookworm-minbase"
mkdir -p "$roots"

# The machine's own Debian archive address, as scripts/deps.sh reads it.
mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
  /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || die "could not read a Debian archive address from the apt sources"
if [ ! -f "$pristine.complete" ]; then
  say "making a minimal Debian 12 root (debootstrap, once)"
  rm -rf --one-file-system "$pristine"
  debootstrap --variant=minbase bookworm "$pristine" "$mirror" >"$roots/debootstrap.log" 2>&1 \
    || die "debootstrap failed; see $roots/debootstrap.log"
  touch "$pristine.complete"
fi

# A virtual screen on this machine; its socket is shown inside the roots.
source "$here/tests/support/x_session.sh"
start_screen 1920x1080 || die "Xvfb did not start"

work_roots=()
unmount_root() {
  local root=$1 m
  for m in var/cache/apt/archives tmp/.X11-unix dev/pts dev sys proc; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  return 0
}
cleanup() {
  local root
  for root in "${work_roots[@]}"; do
    unmount_root "$root"
    rm -rf --one-file-system "$root"
  done
}

new_root() {  # -> prints a fresh copy of the pristine root, mounted for use
  local root
  root=$(mktemp -d "$roots/work.XXXXXX")
  work_roots+=("$root")
  cp -a "$pristine/." "$root/"
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  # The warm package cache: the .deb files this machine already downloaded.
  mount --bind /var/cache/apt/archives "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The root reads the archive as this machine does (a frozen snapshot, for one,
  # has Release files past their validity date).
  apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' >"$root/etc/apt/apt.conf.d/99as-this-machine" || true
  printf '%s\n' "$root"
}
in_root() { local root=$1; shift; chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
installed() { in_root "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' \
  | awk '$1 == "ii" { n++; kb += $2 } END { printf "%d %d\n", n, kb }'; }

# --- the README's test command, as CI runs it, on a new machine ---
if [ "$ci" -eq 1 ]; then
  root=$(new_root)
  work_roots=("$root")
  git clone --quiet "$here" "$root/root/velmora"
  read -r packages_before kb_before < <(installed "$root")
  in_root "$root" apt-get update >"$roots/apt.log" 2>&1 || die "apt-get update failed inside the root"
  say "running .ci/run in a fresh root, as root, with an empty cache (log: $roots/ci.log)"
  started=$SECONDS
  rc=0
  in_root "$root" HOME=/root /bin/bash -c 'cd /root/velmora && .ci/run' >"$roots/ci.log" 2>&1 || rc=$?
  took=$((SECONDS - started))
  read -r packages_after kb_after < <(installed "$root")
  grep -E 'tests passed|tests failed|Windows build under Wine' "$roots/ci.log" >&2 || true
  say "installed $((packages_after - packages_before)) packages, $(((kb_after - kb_before) / 1024)) MB; took ${took} s"
  [ "$rc" -eq 0 ] || die ".ci/run failed in the fresh root (exit $rc); see $roots/ci.log"
  ls -d "$root"/root/.cache/velmora-launcher/windows-r* >/dev/null 2>&1 \
    || die ".ci/run passed but built no Windows libraries: the Windows step did not run"
  say "PASS: .ci/run passes on a fresh Debian 12 root with an empty cache, in ${took} s"
  exit 0
fi

# --- the bundle on a desktop's run-time libraries only ---
if [ -z "$bundle" ]; then
  say "building the bundle"
  bundle=$("$here/scripts/bundle.sh")
fi
[ -f "$bundle" ] || die "no bundle at $bundle"
root=$(new_root)
work_roots=("$root")
runtime=(libx11-6 libx11-xcb1 libxext6 libxrender1 libxrandr2 libxinerama1 libxcursor1 libxi6
         libgl1 libglx-mesa0 libgl1-mesa-dri)
say "installing the X11 and OpenGL run-time libraries: ${runtime[*]}"
in_root "$root" apt-get install -y --no-install-recommends "${runtime[@]}" >"$roots/apt.log" 2>&1 \
  || { in_root "$root" apt-get update >>"$roots/apt.log" 2>&1 \
       && in_root "$root" apt-get install -y --no-install-recommends "${runtime[@]}" >>"$roots/apt.log" 2>&1; } \
  || die "apt-get failed inside the root; see $roots/apt.log"
in_root "$root" useradd --create-home player
mkdir -p "$root/home/player/Velmora/config"
: >"$root/home/player/Velmora/config/SLUS_909.09.toml"
tar -xzf "$bundle" -C "$root/home/player/Velmora"
chroot "$root" chown -R player:player /home/player
as_player() { chroot --userspec=player:player "$root" /usr/bin/env -i HOME=/home/player PATH=/usr/bin:/bin \
  LANG=C.UTF-8 DISPLAY="$DISPLAY" "$@"; }

missing=$(in_root "$root" ldd /home/player/Velmora/launcher/launcher | grep 'not found' || true)
[ -z "$missing" ] || die "libraries missing for the bundle: $missing"
version=$(as_player /home/player/Velmora/launcher/launcher --version) || die "--version failed"
say "bundle says: $version"
as_player /bin/sh -c 'cd /home/player && LAUNCHER_SHOT=clean-root.png LAUNCHER_PAGE=2 timeout 120 /home/player/Velmora/launcher/launcher' \
  || die "the bundle exited with $? inside the clean root"
shot="$root/home/player/clean-root.png"
[ -s "$shot" ] || die "no screenshot from the bundle"
[ -f "$root/home/player/Velmora/launcher.ini" ] || die "the bundle did not find its project beside it"
mkdir -p "$here/dist/clean-root"
cp "$shot" "$here/dist/clean-root/controls.png"
say "PASS: the bundle runs on a clean Debian 12 root with only X11/OpenGL run-time libraries (screenshot: dist/clean-root/controls.png)"
unmount_root "$root"

# --- a new player's first and second ./run.sh ---
if [ "$first_start" -eq 1 ]; then
  root=$(new_root)
  work_roots+=("$root")
  git clone --quiet "$here" "$root/root/velmora"
  read -r packages_before kb_before < <(installed "$root")
  # A player without root: ./run.sh stops at once with the one line to run.
  in_root "$root" apt-get update >>"$roots/apt.log" 2>&1 || die "apt-get update failed inside the root"
  in_root "$root" useradd --create-home newplayer
  git clone --quiet "$here" "$root/home/newplayer/velmora"
  chroot "$root" chown -R newplayer:newplayer /home/newplayer
  asked=$(chroot --userspec=newplayer:newplayer "$root" /usr/bin/env -i HOME=/home/newplayer PATH=/usr/bin:/bin \
    LANG=C.UTF-8 /bin/bash -c 'cd ~/velmora && ./run.sh' 2>&1 || true)
  sudo_lines=$(printf '%s\n' "$asked" | grep -c 'sudo apt-get install' || true)
  say "without root, ./run.sh asks for $sudo_lines sudo line(s):"
  printf '%s\n' "$asked" | grep 'sudo apt-get install' >&2 || true
  [ "$sudo_lines" -eq 1 ] || die "./run.sh asked for $sudo_lines sudo lines"
  say "timing ./run.sh in a fresh root (first start installs and builds everything)"
  "$here/scripts/start_time.sh" --runs 2 -- chroot "$root" /usr/bin/env -i HOME=/root \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" /bin/bash -c 'cd /root/velmora && ./run.sh'
  read -r packages_after kb_after < <(installed "$root")
  say "the first ./run.sh installed $((packages_after - packages_before)) packages, $(((kb_after - kb_before) / 1024)) MB"
fi
