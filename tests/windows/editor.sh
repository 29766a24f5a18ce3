#!/usr/bin/env bash
# The editor under wine on the X display of DISPLAY (./dev test --windows
# starts an Xvfb for the whole run: wine's desktop keeps the display of the
# session's first program, so every program of the run must share it):
# velk-frame-editor.exe
# starts and shows its main window, and connects and disconnects from the
# keyboard through COM6; the main window (editor_com_test.cpp)
# connects through COM5 of the prefix to velk-plc-sim and writes a frame
# file, which the Linux velk-frame then finds on the module (verify).
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

editor="$WINDOWS_BUILD/velk-frame-editor.exe"
test_exe="$WINDOWS_BUILD/tests/windows/windows_editor_tests.exe"
lin="$LINUX_BUILD/src/cli/velk-frame"
need "$editor" "$test_exe" "$lin"
need_display
com=5

start_sim editor --fast --slot 0 || { bad "velk-plc-sim"; finish; exit 1; }
editor_pty="$SIM_PTY"
map_com "$com" "$editor_pty"
check "a frame file to write" "$lin" import "$here/data/poll.json" "$work/poll.frm"

# On a display of its own, the program's main window: its title names the editor.
if "$here/shows-window.sh" "Frame Editor" \
    "$work/editor.log" env -u QT_QPA_PLATFORM "${WINE[@]}" "$editor" >"$work/shows.out" 2>&1; then
  ok "velk-frame-editor.exe shows its main window: $(cat "$work/shows.out")"
else
  bad "velk-frame-editor.exe shows its main window"
  sed 's/^/     /' "$work/shows.out" "$work/editor.log"
fi

# The program from the keyboard: Online > Connect through COM6 (the port
# chosen in the user's settings, the registry), then Disconnect.
start_sim keys --fast --verbose || { bad "velk-plc-sim"; finish; exit 1; }
map_com 6 "$SIM_PTY"
key='HKCU\Software\Korvane\Oberix\VELKFEDIT\ConnectInfo'
wine_run reg add "$key" /v Port /t REG_SZ /d 5 /f >/dev/null &&
  wine_run reg add "$key" /v Mode /t REG_SZ /d 0 /f >/dev/null
if "$here/editor-keys.sh" \
    "$work/keys.sim.err" env -u QT_QPA_PLATFORM "${WINE[@]}" "$editor" >"$work/keys.out" 2>&1; then
  ok "velk-frame-editor.exe connects through COM6 and disconnects, from the keyboard"
else
  bad "velk-frame-editor.exe connects through COM6 and disconnects, from the keyboard"
fi
sed 's/^/     /' "$work/keys.out"
wine_run reg delete 'HKCU\Software\Korvane' /f >/dev/null 2>&1

# The main window through the Win32 serial port on the windows platform.
if VELK_TEST_COM="$com" VELK_TEST_DOCUMENT="$work/poll.frm" QT_QPA_PLATFORM=windows \
    "${WINE[@]}" "$test_exe" >"$work/editor-test.out" 2>&1; then
  ok "the main window connects through COM$com and writes poll.frm"
else
  bad "the main window connects through COM$com and writes poll.frm"
  sed 's/^/     /' "$work/editor-test.out"
fi
tr -d '\r' <"$work/editor-test.out" | grep -E '^\[ +(OK|FAILED) +\]' | sed 's/^/     /'

check "the module holds what the editor wrote (velk-frame verify)" \
  "$lin" --port "$editor_pty" verify --slot 0 "$work/poll.frm"

finish
