#!/usr/bin/env bash
# Builds a ready-made demo project folder outside the source tree and prints
# its path. It lets the launcher run without the game: a small generated disc
# image and a STAND-IN runner (a shell script, not the game) that records its
# arguments, working folder and environment in its log and exits.
#
#   scripts/demo_project.sh [FOLDER]   default: ~/.cache/velmora-launcher/demo-project
#
# The stand-in exits with the code in $DEMO_RUNNER_EXIT or in the file
# demo/runner-exit-code (default 0) after $DEMO_RUNNER_SECONDS seconds (default 2),
# and not before the file demo/runner-hold is gone.
# The disc image is written by the build's make_demo_disc, taken from
# LAUNCHER_BUILD_DIR (default build/) and built there when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
project=${1:-${LAUNCHER_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher/demo-project}}

die() { printf 'demo_project: ERROR: %s\n' "$*" >&2; exit 1; }
build_dir=${LAUNCHER_BUILD_DIR:-$here/build}

mkdir -p "$project/config" "$project/demo"
[ -e "$project/config/SLUS_909.09.toml" ] || printf '# Demo project marker (stand-in for the game project)\n' \
  >"$project/config/SLUS_909.09.toml"
ln -sfn "$here" "$project/launcher"

cat >"$project/demo/README.txt" <<'TXT'
Demo project for the Velmora Quenth launcher.

This folder is NOT the game. The disc image demo/velmora-demo.iso holds a few
generated files with the names the launcher expects, and the "runner" at
tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled is a stand-in shell
script that prints its arguments, working folder and environment, waits a
moment and exits. Put an exit code in demo/runner-exit-code to make it fail.
TXT

iso="$project/demo/velmora-demo.iso"
if [ ! -f "$iso" ]; then
  [ -x "$build_dir/make_demo_disc" ] || "$here/scripts/build.sh" "$build_dir" --target make_demo_disc
  "$build_dir/make_demo_disc" "$iso" || die "could not write $iso"
fi

# An example mod: switching it on and off runs its hooks from the project folder.
mod="$project/mods/exemplo-texturas"
if [ ! -f "$mod/mod.ini" ]; then
  mkdir -p "$mod/textures"
  cat >"$mod/mod.ini" <<'INI'
[mod]
name=Exemplo de texturas
author=Demo
version=1.0
description=Mod de exemplo do projeto de demonstração: os ganchos só criam e apagam um arquivo.
[hooks]
on_enable=touch mods/exemplo-texturas/.ativo
on_disable=rm -f mods/exemplo-texturas/.ativo
[env]
PS2X_TEXTURE_PACKS=${MOD_DIR}/textures
INI
fi

runner="$project/tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled"
mkdir -p "$(dirname "$runner")"
cat >"$runner" <<'SH'
#!/bin/sh
# STAND-IN runner of the demo project: not the game.
echo "stand-in runner: this is not the game"
echo "argc=$#"
for a in "$@"; do echo "arg=$a"; done
echo "cwd=$(pwd)"
env | LC_ALL=C sort | sed 's/^/env=/'
code=${DEMO_RUNNER_EXIT:-}
[ -z "$code" ] && [ -f demo/runner-exit-code ] && code=$(cat demo/runner-exit-code)
sleep "${DEMO_RUNNER_SECONDS:-2}"
while [ -e demo/runner-hold ]; do sleep 0.1; done
echo "stand-in runner: exiting with ${code:-0}"
exit "${code:-0}"
SH
chmod +x "$runner"
printf '%s\n' "$project"
