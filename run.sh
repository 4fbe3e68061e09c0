#!/usr/bin/env bash
# Sets up, builds and opens the launcher. Sets up only what building and
# running need, and builds only the launcher, into build/.
#   ./run.sh              the game project around this folder, or else a demo project
#   ./run.sh PROJECT_DIR  a game project folder (the one with config/SLUS_909.09.toml)
#   ./run.sh --OPTION…    passes the options to the launcher (./run.sh --help)
# LAUNCHER_BUILD_DIR picks another build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=${LAUNCHER_BUILD_DIR:-$here/build}
"$here/scripts/build.sh" "$build_dir" --target launcher --target make_demo_disc -DLAUNCHER_TESTS=OFF -DLAUNCHER_WERROR=OFF

options=()
project=""
for arg in "$@"; do
  case "$arg" in
    -*) options+=("$arg") ;;
    *) project=$arg ;;
  esac
done
if [ ${#options[@]} -gt 0 ] && [ -z "$project" ]; then
  exec "$build_dir/launcher" "${options[@]}"
fi
if [ -z "$project" ]; then
  if [ -e "$here/../config/SLUS_909.09.toml" ]; then
    project="$here/.."
  else
    project=$(LAUNCHER_BUILD_DIR=$build_dir "$here/scripts/demo_project.sh")
    echo "No game project found; opening the demo project at $project (its runner is a stand-in)." >&2
  fi
fi
[ -d "$project" ] || { echo "run.sh: no such folder: $project" >&2; exit 1; }
cd "$project"
exec "$build_dir/launcher" "${options[@]}"
