#!/usr/bin/env bash
# What the desktop sees of the launcher: the window's class is the desktop
# entry's StartupWMClass (read with xprop); a start and a close leave their
# lines in ps2recomp/logs/launcher.log; a window that cannot open (no display,
# or a display that is not there) is said in that log and by the desktop's
# notification tool, with nothing but the executable and a PATH.
set -euo pipefail
launcher=$1 closer=$2 repo=$3

tmp=$(mktemp -d)
xvfb_pid="" launcher_pid=""
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/launcher.out" ] && cat "$tmp/launcher.out" >&2; exit 1; }
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

project="$tmp/project"
mkdir -p "$project/config"
: >"$project/config/SLUS_909.09.toml"
log="$project/ps2recomp/logs/launcher.log"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3 || fail "Xvfb did not start"
export DISPLAY=":$display"

echo "== the window's class is the desktop entry's"
(cd "$project" && exec "$launcher" >"$tmp/launcher.out" 2>&1) &
launcher_pid=$!
window=$(timeout 60 xdotool search --sync --name 'Velmora Quenth') || fail "the window did not open"
window=${window%%$'\n'*}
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
