#!/usr/bin/env bash
# editor-keys.sh SIM_LOG COMMAND...: on the X display of DISPLAY, starts the
# editor (COMMAND) and works it from the keyboard as a user would: Online >
# Connect (Alt+O, C), the "Connected" box closed with Enter, Online >
# Disconnect (Alt+O, D), its box closed. Each window must show within 20 s,
# and SIM_LOG (velk-plc-sim --verbose) must show the exchanges of the
# connect sequence. Prints what it saw; status 1 at the first thing missing.
sim_log="$1"
shift
"$@" >/dev/null 2>&1 &
editor=$!
trap 'kill "$editor" 2>/dev/null; wait "$editor" 2>/dev/null' EXIT

window() {  # window TITLE: the id of the first window whose title begins so
  local id
  for _ in $(seq 200); do
    id="$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$editor" 2>/dev/null || { echo "the editor ended" >&2; return 1; }
    sleep 0.1
  done
  echo "no window \"$1...\" within 20 s" >&2
  return 1
}
gone() {  # gone ID: the window closed within 20 s
  for _ in $(seq 200); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  echo "window $1 did not close" >&2
  return 1
}
keys() {  # keys ID KEY...: focus the window, then type
  local id="$1"
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.2
  xdotool key --delay 150 "$@"
}

main="$(window "Frame Editor")" || exit 1
echo "main window: $(xdotool getwindowname "$main")"
keys "$main" alt+o c
box="$(window "Connected")" || exit 1
echo "box: Connected"
grep -q '(plc-type)' "$sim_log" && grep -q '(connect)' "$sim_log" ||
  { echo "velk-plc-sim saw no connect sequence"; exit 1; }
echo "velk-plc-sim: the PLC-type and connect requests"
keys "$box" Return
gone "$box" || exit 1
keys "$main" alt+o d
box="$(window "Disconnected")" || exit 1
echo "box: Disconnected"
keys "$box" Return
gone "$box" || exit 1
