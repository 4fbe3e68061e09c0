#!/usr/bin/env bash
# What the desktop sees of the launcher: the window's class is the desktop
# entry's StartupWMClass (read with xprop); a start and a close leave their
# lines in ps2recomp/logs/launcher.log; a window that cannot open (no display,
# or a display that is not there) is said in that log and by the desktop's
# notification tool, with nothing but the executable and a PATH.
set -euo pipefail
launcher=$1 closer=$2 repo=$3
source "$(dirname "$0")/../support/x_session.sh"

tmp=$(mktemp -d)
launcher_pid=""
cleanup() { end_launcher "$launcher_pid"; rm -rf "$tmp"; }
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }

project="$tmp/project"
mkdir -p "$project/config"
: >"$project/config/SLUS_909.09.toml"
log="$project/ps2recomp/logs/launcher.log"

start_screen 1280x800 || fail "Xvfb did not start"

echo "== the window's class is the desktop entry's"
(cd "$project" && exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(window_named 'Velmora Quenth') || fail "the window did not open"
wanted=$(sed -n 's/^StartupWMClass=//p' "$repo/assets/velmora-launcher.desktop")
[ -n "$wanted" ] || fail "the desktop entry names no StartupWMClass"
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$wanted\", \"$wanted\"" ] || fail "window class: $class, entry: $wanted"
grep -q " UTC início: versão [0-9]" "$log" || fail "no start line in launcher.log: $(cat "$log" 2>/dev/null)"
"$closer" "$window" || fail "could not ask the window to close"
wait "$launcher_pid" || fail "the launcher exited with $?"
launcher_pid=""
grep -q " UTC janela fechada$" "$log" || fail "no close line in launcher.log: $(cat "$log")"

echo "== a window that cannot open: the log and the desktop's notice"
bin="$tmp/bin"
mkdir -p "$bin"
printf '#!/bin/sh\nprintf "%%s|" "${0##*/}" "$@" >>"%s"\necho >>"%s"\nexit 0\n' "$tmp/notices" "$tmp/notices" \
  >"$bin/notify-send"
chmod +x "$bin/notify-send"
cannot_open() {  # name DISPLAY reason
  local name=$1 value=$2 reason=$3 rc=0
  rm -f "$tmp/notices"
  (cd "$project" && env -i HOME="$tmp" PATH="$bin" DISPLAY="$value" "$launcher" >"$tmp/out" 2>"$tmp/err") || rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit code $rc"
  grep -q "^launcher: $reason" "$tmp/err" || fail "$name: standard error says: $(cat "$tmp/err")"
  grep -q " UTC a janela não abriu: $reason" "$log" || fail "$name: not in launcher.log: $(tail -n 3 "$log")"
  grep -q "^notify-send|.*|Velmora Quenth|O launcher não abriu: $reason" "$tmp/notices" \
    || fail "$name: no notice: $(cat "$tmp/notices" 2>/dev/null)"
}
cannot_open "no display" "" "nenhuma tela gráfica"
cannot_open "a display that is not there" ":99999" "não foi possível abrir a janela na tela :99999"
echo "desktop test passed"
