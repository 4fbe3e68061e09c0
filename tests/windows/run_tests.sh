#!/usr/bin/env bash
# The Windows build under Wine: the cross-built core tests, the command line
# (through a pipe and from a console), the extraction compared byte for byte
# with the Linux build's on the same images, and the real window on a virtual
# screen.
#   run_tests.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
windows_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

tmp=$(mktemp -d)
# A prefix of this run's own: its Wine server and desktop start on this run's
# virtual screen, and no other run shares them.
export LAUNCHER_WINEPREFIX="$tmp/wine-prefix"
source "$here/wine_env.sh"
source "$here/../support/x_session.sh"
# The Wine server goes before the screen its desktop is on.
cleanup() {
  timeout 120 "$wineserver_bin" -k 2>/dev/null || true
  rm -rf "$tmp"
}

start_screen 1920x1080 || fail "Xvfb did not start"

step "Wine prefix ($WINEPREFIX)"
wine_ready || fail "the Wine prefix could not be made"

launcher_exe="$windows_build/launcher.exe"
[ -f "$launcher_exe" ] || fail "no $launcher_exe"

# Shared core tests that cannot pass on Windows, and why:
#  RunnerEnv.PresenceFollowsLinks        Wine makes no symbolic links
#  ProjectRoot.TranslocatedCopyWarnsAndCarriesOn  a macOS path, meaningless on Windows
#  DiscWatch.AnUnchangedImageIsNotReadAgain       counts bytes read through Linux's /proc/self/io
excluded="RunnerEnv.PresenceFollowsLinks:ProjectRoot.TranslocatedCopyWarnsAndCarriesOn"
excluded+=":DiscWatch.AnUnchangedImageIsNotReadAgain"
step "core tests"
(cd "$tmp" && wine_run 1800 "$windows_build/tests/core_tests.exe" --gtest_color=no "--gtest_filter=-$excluded") \
  || fail "core tests under Wine"

step "the zip's folder"
# What the zip holds, installed as scripts/build_windows.sh packs it: the
# Windows LEIA-ME, the licence and a notice for each library linked in, and
# nothing of the Linux desktop.
folder="$tmp/bundle/launcher"
cmake --install "$windows_build" --prefix "$folder" >/dev/null || fail "the launcher/ folder could not be installed"
for file in launcher.exe LEIA-ME.txt LICENSE assets/icons/cross.png licenses/glfw.txt licenses/raylib.txt \
            licenses/dear-imgui.txt licenses/xxhash.txt licenses/libchdr.txt licenses/zstd.txt; do
  [ -f "$folder/$file" ] || fail "the zip would have no $file"
done
for file in install_desktop_entry.sh velmora-launcher.desktop; do
  [ ! -e "$folder/$file" ] || fail "the zip would carry the Linux $file"
done
for words in 'launcher.exe --report' 'ps2recomp\logs\launcher.log' 'relatorio-de-suporte.txt' 'launcher.ini' 'CHD' \
             'COMO ATUALIZAR' 'por cima do antigo' 'SmartScreen' 'Executar assim mesmo' 'quem distribuiu o launcher'; do
  grep -qF -- "$words" "$folder/LEIA-ME.txt" || fail "the Windows LEIA-ME.txt does not mention $words"
done
! grep -qF 'tar -xzf' "$folder/LEIA-ME.txt" || fail "the Windows LEIA-ME.txt tells how to unpack the Linux bundle"

step "command line"
version=$(wine_run 300 "$launcher_exe" --version | tr -d '\r') || fail "--version exited with $?"
linux_version=$("$linux_build/launcher" --version)
[ "${version%% *}" = "${linux_version%% *}" ] || fail "--version says '$version', Linux says '$linux_version'"
set +e
wine_run 300 "$launcher_exe" --no-such-option >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 2 ] || fail "a usage error exited with $code, not 2"

step "command line from a console"
"$here/console_test.sh" "$launcher_exe" "$windows_build/tests/console_probe.exe" "$linux_build/launcher" "$tmp/console" \
  || fail "command line from a console"

step "extraction compared with the Linux build"
"$here/extract_compare.sh" "$launcher_exe" "$linux_build/launcher" "$tmp/compare" || fail "extraction differs"

step "window on a virtual screen"
"$here/window_test.sh" "$launcher_exe" "$linux_build/tests/png_probe" "$tmp/window" \
  "$windows_build/tests/session_end_probe.exe" || fail "window"

timeout 600 "$wineserver_bin" -w || true
echo "Windows build under Wine: all passed"
