#!/usr/bin/env bash
# Bundles the build, unpacks it outside the clone and starts it from there: the
# layout, the files found beside the executable, the desktop entry.
set -euo pipefail
source_dir=$1 build_dir=$2 probe=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bundle=$("$source_dir/scripts/bundle.sh" --from "$build_dir" --out "$tmp/dist")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ "$bundle" = "$tmp/dist/velmora-launcher-$version-linux-x86_64.tar.gz" ] || fail "bundle named $bundle"

# One launcher/ folder: the executable and what it reads, nothing else.
expected=$( {
  printf '%s\n' launcher/ launcher/launcher launcher/velmora-launcher.desktop launcher/install_desktop_entry.sh \
    launcher/LEIA-ME.txt launcher/LICENSE launcher/assets/ launcher/assets/icons/ launcher/licenses/ \
    launcher/licenses/dear-imgui.txt launcher/licenses/glfw.txt launcher/licenses/raylib.txt launcher/licenses/xxhash.txt \
    launcher/licenses/libchdr.txt launcher/licenses/zstd.txt
  for png in "$source_dir"/assets/icons/*.png; do echo "launcher/assets/icons/$(basename "$png")"; done
} | sort)
listed=$(tar -tzf "$bundle" | sort)
[ "$listed" = "$expected" ] || fail "bundle holds:"$'\n'"$(diff <(echo "$expected") <(echo "$listed"))"

# What the player reads: the project's licence, a notice for each library linked in, the LEIA-ME.
mkdir -p "$tmp/unpacked"
tar -xzf "$bundle" -C "$tmp/unpacked"
cmp -s "$tmp/unpacked/launcher/LICENSE" "$source_dir/LICENSE" || fail "the bundle's LICENSE is not the project's"
grep -q '^MIT License' "$tmp/unpacked/launcher/LICENSE" || fail "the project's licence is not MIT"
for notice in "dear-imgui:The MIT License" "glfw:Camilla L" "raylib:Ramon Santamaria" "xxhash:BSD 2-Clause"; do
  grep -q "${notice#*:}" "$tmp/unpacked/launcher/licenses/${notice%%:*}.txt" || fail "notice ${notice%%:*} is not its licence"
done
readme="$tmp/unpacked/launcher/LEIA-ME.txt"
for words in "./install_desktop_entry.sh" "--remove" "ps2recomp/logs/launcher.log" "relatorio-de-suporte.txt" \
             "~/.cache/velmora-launcher" "launcher.ini" "LICENSE" "COMO ATUALIZAR" "por cima do antigo" \
             "quem distribuiu o launcher"; do
  grep -qF -- "$words" "$readme" || fail "LEIA-ME.txt does not mention $words"
done

# It asks the system for glibc and libX11 alone (xxHash and the C++ run-time are
# linked in), and for no glibc newer than the one LEIA-ME.txt names.
exe="$tmp/unpacked/launcher/launcher"
if grep -q '^LAUNCHER_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  echo "sanitizer build: its run-time libraries are the system's; linkage not checked"
else
  needed=$(objdump -p "$exe" | awk '$1 == "NEEDED" { print $2 }' | sort | tr '\n' ' ')
  [ "$needed" = "ld-linux-x86-64.so.2 libX11.so.6 libc.so.6 libm.so.6 " ] || fail "the executable needs: $needed"
  stated=$(sed -n 's/.*glibc \([0-9.]*\) ou mais nova.*/\1/p' "$readme")
  [ -n "$stated" ] || fail "LEIA-ME.txt names no glibc version"
  newest=$(objdump -T "$exe" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  [ "$(printf '%s\n' "$newest" "$stated" | sort -V | tail -n 1)" = "$stated" ] \
    || fail "the executable needs glibc $newest, LEIA-ME.txt says $stated"
fi

# cmake --install lays out the same folder.
cmake --install "$build_dir" --prefix "$tmp/installed/launcher" >/dev/null
installed=$(cd "$tmp/installed" && find launcher -mindepth 1 | sort)
[ "$installed" = "$(echo "$expected" | grep -v '^launcher/$' | sed 's|/$||')" ] || fail "cmake --install differs from the bundle"

start() {  # folder shot -> starts the launcher with that working folder
  (cd "$1" && LAUNCHER_SHOT="$2" LAUNCHER_PAGE=2 timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" "$launcher") \
    || fail "launcher exited with $? in $1"
  [ -f "$1/$2" ] || fail "no screenshot $2 in $1"
}

# Unpacked as the launcher/ folder of a game project, started from elsewhere:
# it finds the project from its own place.
mkdir -p "$tmp/game/config" "$tmp/elsewhere"
: >"$tmp/game/config/SLUS_909.09.toml"
tar -xzf "$bundle" -C "$tmp/game"
launcher="$tmp/game/launcher/launcher"
start "$tmp/elsewhere" in-project.png
[ -f "$tmp/game/launcher.ini" ] || fail "settings not written in the project found beside the executable"
[ ! -e "$tmp/elsewhere/launcher.ini" ] || fail "settings written in the working folder"

# Unpacked in no project at all: the icons can only come from beside the executable.
mkdir -p "$tmp/loose" "$tmp/empty"
tar -xzf "$bundle" -C "$tmp/loose"
launcher="$tmp/loose/launcher/launcher"
start "$tmp/empty" loose.png
# The centre of the Cross icon on the Controls page is blue, not the card behind it.
read -r r g b _ < <("$probe" "$tmp/empty/loose.png" 305,251 | tail -n 1)
[ "$b" -gt $((r + 40)) ] || fail "no Cross icon on the Controls page (pixel $r $g $b)"
"$launcher" --version | grep -qx "Velmora Quenth Launcher $version.*" || fail "--version of the bundle"

# The desktop entry: valid as shipped and as installed for a user, pointing at this copy.
desktop-file-validate "$tmp/loose/launcher/velmora-launcher.desktop" || fail "shipped desktop entry is not valid"
data="$tmp/home/.local/share"
XDG_DATA_HOME="$data" "$tmp/loose/launcher/install_desktop_entry.sh" >/dev/null
entry="$data/applications/velmora-launcher.desktop"
desktop-file-validate "$entry" || fail "installed desktop entry is not valid"
grep -qx "Exec=\"$launcher\"" "$entry" || fail "Exec does not start the unpacked launcher: $(grep ^Exec "$entry")"
grep -qx "Categories=Game;" "$entry" || fail "no Game category"
grep -qx "StartupWMClass=velmora-launcher" "$entry" || fail "the entry does not name the window's class"
cmp -s "$data/icons/hicolor/256x256/apps/velmora-launcher.png" "$source_dir/assets/icons/velmora-launcher.png" \
  || fail "icon not installed"
XDG_DATA_HOME="$data" "$tmp/loose/launcher/install_desktop_entry.sh" --remove >/dev/null
[ ! -e "$entry" ] || fail "--remove left the entry"
echo "bundle test passed"
