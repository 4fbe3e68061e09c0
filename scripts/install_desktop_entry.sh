#!/usr/bin/env bash
# Adds the launcher to the current user's application menu: its desktop entry,
# pointing at this copy of the launcher, and its icon. No root needed.
#   install_desktop_entry.sh [LAUNCHER_FOLDER]
# LAUNCHER_FOLDER holds the executable `launcher`, `velmora-launcher.desktop` and
# `assets/icons/` (an unpacked bundle, an installed copy or a build folder). By
# default it is the folder of this script when the launcher is beside it (a
# bundle), else the clone's build/ folder.
# Run it again after moving the folder; `--remove` takes the entry away.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry="$data_home/applications/velmora-launcher.desktop"
icon="$data_home/icons/hicolor/256x256/apps/velmora-launcher.png"

die() { printf 'install_desktop_entry: %s\n' "$*" >&2; exit 1; }

if [ "${1:-}" = "--remove" ]; then
  rm -f "$entry" "$icon"
  echo "removed $entry"
  exit 0
fi
if [ $# -ge 1 ]; then folder=$1
elif [ -x "$here/launcher" ]; then folder=$here
else folder="$here/../build"
fi
folder=$(cd "$folder" 2>/dev/null && pwd) || die "no such folder: ${1:-$folder}"
[ -x "$folder/launcher" ] || die "no launcher executable in $folder"
[ -f "$folder/velmora-launcher.desktop" ] || die "no velmora-launcher.desktop in $folder"

# Exec takes the path in double quotes, where " ` $ and \ are escaped with a
# backslash; the value's own escaping then doubles every backslash, and a
# percent sign is written twice.
path="$folder/launcher"
path=${path//\\/\\\\}; path=${path//\"/\\\"}; path=${path//\`/\\\`}; path=${path//\$/\\\$}
path=${path//\\/\\\\}; path=${path//%/%%}
mkdir -p "$(dirname "$entry")" "$(dirname "$icon")"
cp "$folder/assets/icons/velmora-launcher.png" "$icon"
EXEC_LINE="Exec=\"$path\"" awk '/^Exec=/ { print ENVIRON["EXEC_LINE"]; next } { print }' \
  "$folder/velmora-launcher.desktop" >"$entry.tmp"
mv "$entry.tmp" "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data_home/applications" || true
echo "installed $entry (starts $folder/launcher)"
