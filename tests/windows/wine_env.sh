# Sourced by the Wine test scripts: a private 64-bit Wine prefix, made once
# per user and cached beside the cross-built libraries, and `wine_run` to run
# a Windows program in it. Wine is slow to start on a busy machine: the first
# start of the prefix gets ten minutes, every run a generous deadline.
cache_root=${LAUNCHER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-launcher}
export WINEPREFIX=${LAUNCHER_WINEPREFIX:-$cache_root/wine64-prefix}
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_program() {
  local candidate
  for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then printf '%s\n' "$(command -v "$candidate")"; return 0; fi
  done
  echo "wine64 not found (install wine64)" >&2
  return 1
}
wine_bin=$(wine_program)
wineserver_bin=$(command -v wineserver 2>/dev/null || echo /usr/lib/wine/wineserver64)

wine_ready() {
  [ -f "$WINEPREFIX/.velmora-ready" ] && return 0
  mkdir -p "$cache_root" "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
      rm -rf "$WINEPREFIX"
      timeout 600 "$wine_bin" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }
      timeout 600 "$wineserver_bin" -w || true
      touch "$WINEPREFIX/.velmora-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# wine_run SECONDS PROGRAM [ARGS...]: the program's exit code, 124 past the deadline.
wine_run() {
  local seconds=$1
  shift
  timeout --kill-after=30 "$seconds" "$wine_bin" "$@"
}

# Unix path -> the same file as Wine's Z: drive names it.
wine_path() { printf 'Z:%s\n' "$(printf '%s' "$1" | tr '/' '\\')"; }
