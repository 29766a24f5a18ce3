#!/usr/bin/env bash
# shows-window.sh TITLE LOG COMMAND...: on the X display of DISPLAY, runs
# COMMAND (output to LOG) until a window whose title begins with TITLE is
# there, prints that window's line of xwininfo and ends the program. Status 1
# when the program ends first or no such window comes within 30 s.
title="$1" log="$2"
shift 2
"$@" >"$log" 2>&1 &
program=$!
for _ in $(seq 300); do
  if line="$(xwininfo -root -tree 2>/dev/null | grep -m 1 -F "\"$title")"; then
    echo "$line" | sed 's/^ *//'
    kill "$program"
    wait "$program" 2>/dev/null
    exit 0
  fi
  if ! kill -0 "$program" 2>/dev/null; then
    wait "$program"
    echo "the program ended (status $?) before a window \"$title...\" showed"
    exit 1
  fi
  sleep 0.1
done
kill "$program"
echo "no window \"$title...\" within 30 s"
exit 1
