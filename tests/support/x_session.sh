# Sourced by the scripts that drive a real window: private virtual screens
# (Xvfb), a window manager for the scripts that need one, `wait_for` to poll
# for a state, and the clean-up of all of it when the script ends. Deadlines
# are generous: a loaded machine with a software GL driver is slow to start.
#   start_screen WIDTHxHEIGHT [XVFB_OPTIONS...]  a new screen, exported as DISPLAY
#   start_window_manager                        openbox on $DISPLAY, once it manages windows
#   wait_for SECONDS COMMAND...                 polls until the command succeeds
#   window_named TITLE                          the first window with that title, once it is shown
#   raylib_screenshot FOLDER PROBE FILE         the launcher's own screenshot of its window, in FILE
#   end_launcher PID                            ends the launcher and the game it started
# The sourcing script puts its own clean-up in a function named `cleanup`
# (it runs first, before the screens go) and sets no EXIT trap of its own.

x_session_pids=()
x_session_dir=""

# wait_for SECONDS COMMAND...: polls until the command succeeds; fails past the deadline.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Xvfb picks a free display itself and writes its number to the descriptor
# it is given; the fifo hands that descriptor to Xvfb alone.
start_screen() {
  local size=$1 number fifo
  shift
  [ -n "$x_session_dir" ] || x_session_dir=$(mktemp -d)
  fifo="$x_session_dir/displayfd-${#x_session_pids[@]}"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp "$@" -screen 0 "${size}x24" 3>"$fifo" >/dev/null 2>&1 &
  x_session_pids+=("$!")
  read -r -t 120 number <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
}

# A window manager announces itself on the root window once it manages windows.
x_session_manager_ready() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK) == *"window id"* ]]; }
start_window_manager() {
  openbox >/dev/null 2>&1 &
  x_session_pids+=("$!")
  wait_for 60 x_session_manager_ready || { echo "the window manager did not start" >&2; return 1; }
}

window_named() {
  local ids
  ids=$(timeout 120 xdotool search --sync --name "$1") || return 1
  printf '%s\n' "${ids%%$'\n'*}"
}

# raylib saves a screenshot on F12 in the folder the launcher started in, when
# a frame passes while the key is held: hold it until the file is there, then
# wait until PROBE reads it as a whole PNG.
raylib_screenshot() {
  local folder=$1 probe=$2 file
  rm -f "$folder"/screenshot*.png
  xdotool keydown F12
  wait_for 120 compgen -G "$folder/screenshot*.png" >/dev/null || { xdotool keyup F12; echo "no screenshot" >&2; return 1; }
  xdotool keyup F12
  file=$(ls -t "$folder"/screenshot*.png | head -n 1)
  wait_for 60 "$probe" "$file" >/dev/null || { echo "the screenshot is not a whole PNG" >&2; return 1; }
  mv "$file" "$3"
  rm -f "$folder"/screenshot*.png
}

# The game runs in a session of its own: its whole group goes too.
end_launcher() {
  local p
  [ -n "$1" ] || return 0
  for p in $(ps -o pid= --ppid "$1"); do kill -- "-$p" 2>/dev/null || true; done
  kill "$1" 2>/dev/null || true
}

x_session_end() {
  if declare -F cleanup >/dev/null; then cleanup || true; fi
  local pid
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$x_session_dir" ] || rm -rf "$x_session_dir"
}
trap x_session_end EXIT
# Stopped from outside, the script still ends its screens.
trap 'exit 130' INT
trap 'exit 143' TERM
