#!/usr/bin/env bash
# The Windows launcher's real window under Wine on a virtual screen: it
# starts, draws the Play page, saves its screenshot (LAUNCHER_SHOT) and exits;
# then, started again, it saves its settings when the session ends (a logoff).
#   window_test.sh LAUNCHER_EXE PNG_PROBE WORK_DIR SESSION_END_PROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 probe=$2 work=$3 session_end=$4
source "$here/wine_env.sh"
source "$here/../support/x_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/project/config"
: >"$work/project/config/SLUS_909.09.toml"
# The caller's screen when it has one (Wine's desktop is already on it), else one of our own.
[ -n "${DISPLAY:-}" ] || start_screen 1920x1080 || fail "Xvfb did not start"

shot="$work/project/play.png"
(cd "$work/project" && LAUNCHER_SHOT=play.png LAUNCHER_SIZE=1180x760 LAUNCHER_PAGE=0 \
   wine_run 900 "$exe") || fail "the launcher exited with $?"
[ -f "$shot" ] || fail "no screenshot"
read -r w h colours < <("$probe" "$shot" | head -n 1)
[ "${w}x${h}" = 1180x760 ] || fail "the screenshot is ${w}x${h}"
[ "$colours" -gt 1 ] || fail "the screenshot is blank"
# Points of the frame, as the Linux window draws them: sidebar, header bar, brand bar, play button.
for check in "100,300 8 8 9" "600,50 14 14 16" "29,50 229 50 45" "126,735 229 50 45"; do
  set -- $check
  got=$("$probe" "$shot" "$1" | tail -n 1)
  [ "$got" = "$2 $3 $4 255" ] || fail "the screenshot at $1 is '$got', expected '$2 $3 $4 255'"
done
# The settings land in the project folder, as on Linux.
[ -f "$work/project/launcher.ini" ] || fail "launcher.ini was not written"
mkdir -p "${LAUNCHER_ARTEFACTS:-$work}"
cp "$shot" "${LAUNCHER_ARTEFACTS:-$work}/windows-play.png"
echo "window: screenshot ${w}x${h}, $colours colours"

# A logoff reaches a launcher started from the Start menu (no console) only as
# window messages: the settings are saved then, once, as the close control does.
rm -f "$work/project/launcher.ini"
(cd "$work/project" && LAUNCHER_SIZE=1180x760 wine_run 900 "$exe") &
launcher_run=$!
wait_for 600 wine_run 120 "$session_end" || fail "the launcher's window never answered the end of the session"
wait "$launcher_run" || fail "the launcher exited with $? at the end of the session"
[ -f "$work/project/launcher.ini" ] || fail "the end of the session did not save launcher.ini"
saves=$(grep -c "sessão encerrada" "$work/project/ps2recomp/logs/launcher.log" || true)
[ "$saves" -eq 1 ] || fail "the end of the session was logged $saves times, not once"
echo "window: the end of the session saved the settings"
