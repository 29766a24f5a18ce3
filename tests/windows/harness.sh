# Shared by the Windows suites (sourced): checks that count, the Linux
# velk-plc-sim on a pty mapped as a COM port of the wine prefix, clean-up.
#
# From ctest (tests/windows/CMakeLists.txt), in the environment:
#   WINE_RUN      the cross build's emulator: wine-run with its --dlls
#   LINUX_BUILD   the Linux build tree (velk-plc-sim, velk-frame, cli_tests)
#   WINDOWS_BUILD the windows build tree
#   WINEPREFIX    the prefix (./dev test --windows makes a fresh one)
set -uo pipefail

: "${WINE_RUN:?}" "${LINUX_BUILD:?}" "${WINDOWS_BUILD:?}"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/velk-frame-editor/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
read -r -a WINE <<<"$WINE_RUN"

passed=0
failed=0
work="$(mktemp -d "${TMPDIR:-/tmp}/velk-windows.XXXXXX")"
pids=()
com_links=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  for l in "${com_links[@]}"; do rm -f "$l"; done
  rm -rf "$work"
}
trap cleanup EXIT

ok() { passed=$((passed + 1)); echo "ok   $*"; }
bad() { failed=$((failed + 1)); echo "FAIL $*"; }

# check NAME COMMAND...: the command's status decides.
check() {
  local name="$1"
  shift
  if "$@"; then ok "$name"; else bad "$name"; fi
}

# same NAME FILE_A FILE_B: byte for byte, else the difference is shown.
same() {
  if cmp -s "$2" "$3"; then
    ok "$1"
  else
    bad "$1"
    diff -u "$2" "$3" | head -n 40 | cat -A | sed 's/^/     /'
  fi
}

# The last line of a suite, and its status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

need() {
  local f
  for f in "$@"; do
    [ -e "$f" ] || { bad "missing $f (build it first: ./dev windows, ./dev build)"; finish; exit 1; }
  done
}

# The GUI steps need the X display the run's wine session was started on.
need_display() {
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    bad "no X display (DISPLAY=${DISPLAY:-}): run under ./dev test --windows or xvfb-run -a ctest"
    finish
    exit 1
  fi
}

# start_sim NAME [OPTIONS...]: velk-plc-sim on a new pty; SIM_PTY is its path.
start_sim() {
  local name="$1"
  shift
  need "$LINUX_BUILD/sim/velk-plc-sim"
  "$LINUX_BUILD/sim/velk-plc-sim" "$@" >"$work/$name.sim.out" 2>"$work/$name.sim.err" &
  pids+=($!)
  SIM_PTY=""
  for _ in $(seq 100); do
    SIM_PTY="$(head -n 1 "$work/$name.sim.out" 2>/dev/null)"
    [ -n "$SIM_PTY" ] && return 0
    sleep 0.1
  done
  echo "velk-plc-sim printed no terminal: $(cat "$work/$name.sim.err")" >&2
  return 1
}

# map_com N PTY: COM N of the prefix is that terminal.
map_com() {
  local link="$WINEPREFIX/dosdevices/com$1"
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "$2" "$link"
  com_links+=("$link")
}

# Runs a Windows program: wine PROGRAM ARGS...
wine_run() { "${WINE[@]}" "$@"; }
