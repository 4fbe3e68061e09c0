#!/usr/bin/env bash
# The command line started from a console, as a player types it in cmd.exe:
# launcher.exe is a window program, yet --version, --check, --extract,
# --verify and a usage error print into that console, accents intact, and the
# console keeps its own code page afterwards. Wine's console (wineconsole)
# runs on the virtual screen; console_probe reads what it shows.
#   console_test.sh LAUNCHER_EXE CONSOLE_PROBE_EXE LINUX_LAUNCHER WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 probe=$2 linux=$3 work=$4
source "$here/wine_env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/project/config"
: >"$work/project/config/SLUS_909.09.toml"
tree="$work/tree"
mkdir -p "$tree/DATA"
printf 'BOOT2 = cdrom0:\\SLUS_909.09;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$tree/SYSTEM.CNF"
{ printf '\177ELF'; head -c 100000 /dev/zero | tr '\0' 'V'; } >"$tree/SLUS_909.09"
head -c 300000 /dev/urandom >"$tree/DATA/WORLD.BIN"
xorriso -as mkisofs -quiet -V VELMORA_TEST -o "$work/disc.iso" "$tree" >/dev/null 2>&1 || fail "xorriso failed"

launcher=$(wine_path "$exe") image=$(wine_path "$work/disc.iso") screen="$work/screen.txt"
# One console session: the commands one after the other, then chcp, then the probe.
wine_run 600 wineconsole cmd /c "cd /d $(wine_path "$work/project") & $launcher --version & $launcher --check $image \
& $launcher --extract $image & $launcher --verify & $launcher --no-such-option & chcp \
& $(wine_path "$probe") $(wine_path "$screen") 300 desconhecida" >/dev/null 2>&1 || true
[ -s "$screen" ] || fail "the console showed nothing the probe could read"

linux_version=$("$linux" --version)
expect() { grep -qF -- "$1" "$screen" || fail "the console does not show '$1':"$'\n'"$(cat "$screen")"; }
expect "${linux_version%% (*}"
expect "Velmora Quenth (NTSC-U) $(printf '\302\267') SLUS-90909"
expect "Pronto: a ISO n$(printf '\303\243')o $(printf '\303\251') mais necess$(printf '\303\241')ria"
expect "Todos os 3 arquivos conferem"
expect "launcher: op$(printf '\303\247\303\243')o desconhecida: --no-such-option"
[ -f "$work/project/recomp/disc/DATA/WORLD.BIN" ] || fail "--extract from the console extracted nothing"
# chcp, last, names the console's code page: its own again, not UTF-8's.
code_page=$(grep -v '^$' "$screen" | tail -n 1 | grep -o '[0-9]\+$' || true)
[ -n "$code_page" ] && [ "$code_page" != 65001 ] \
  || fail "the console's code page was not given back (chcp: '$code_page')"
echo "console: passed"
