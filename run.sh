#!/usr/bin/env bash
# Sets up, builds and opens the launcher.
#   ./run.sh              the game project around this folder, or else a demo project
#   ./run.sh PROJECT_DIR  a game project folder (the one with config/SLUS_909.09.toml)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/build.sh" "$here/build" -DLAUNCHER_WERROR=ON

if [ $# -ge 1 ]; then
  project=$1
elif [ -e "$here/../config/SLUS_909.09.toml" ]; then
  project="$here/.."
else
  project=$("$here/scripts/demo_project.sh")
  echo "No game project found; opening the demo project at $project (its runner is a stand-in)." >&2
fi
[ -d "$project" ] || { echo "run.sh: no such folder: $project" >&2; exit 1; }
cd "$project"
exec "$here/build/launcher"
