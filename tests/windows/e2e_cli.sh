#!/usr/bin/env bash
# velk-frame.exe under wine against velk-plc-sim through COM7 of the prefix
# (a pty), beside the Linux velk-frame against a simulator of its own: import,
# show, export, write, read, diff, verify and monitor end with the same
# status, print the same bytes and leave the same files.
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

exe="$WINDOWS_BUILD/src/cli/velk-frame.exe"
lin="$LINUX_BUILD/src/cli/velk-frame"
need "$exe" "$lin"
com=7
sim_options=(--fast --slot 0 --slot 3=V2.0 --traffic-file "$here/data/traffic.txt")

mkdir -p "$work/linux" "$work/windows"
start_sim linux "${sim_options[@]}" || { bad "velk-plc-sim for Linux"; finish; exit 1; }
linux_port="$SIM_PTY"
start_sim windows "${sim_options[@]}" || { bad "velk-plc-sim for Windows"; finish; exit 1; }
map_com "$com" "$SIM_PTY"
cp "$here/data/poll.json" "$work/linux/"
cp "$here/data/poll.json" "$work/windows/"

# run NAME [--online] ARGS...: each program in its own folder (relative file
# names, so the texts can match), its status, stdout and stderr kept as NAME.*
run() {
  local name="$1"
  shift
  local linux_args=("$@") windows_args=("$@")
  if [ "${1:-}" = --online ]; then
    linux_args=(--port "$linux_port" "${@:2}")
    windows_args=(--port "COM$com" "${@:2}")
  fi
  (cd "$work/linux" && "$lin" "${linux_args[@]}" >"$name.out" 2>"$name.err" </dev/null; echo $? >"$name.status")
  (cd "$work/windows" && wine_run "$exe" "${windows_args[@]}" >"$name.out" 2>"$name.err" </dev/null; echo $? >"$name.status")
}

# compare NAME STATUS [FILE...]: the Linux run ended with STATUS, and both
# runs gave the same status, stdout, stderr and files.
compare() {
  local name="$1" status="$2"
  shift 2
  local got
  got="$(cat "$work/linux/$name.status")"
  if [ "$got" = "$status" ]; then
    ok "$name: Linux status $status"
  else
    bad "$name: Linux status $got, not $status"
    sed 's/^/     /' "$work/linux/$name.err"
  fi
  local f
  for f in "$name.status" "$name.out" "$name.err" "$@"; do
    same "$name: $f" "$work/linux/$f" "$work/windows/$f"
  done
}

run import import poll.json poll.frm
compare import 0 poll.frm
run show show poll.frm
compare show 0
run export export poll.frm
compare export 0
check "export: the JSON document on stdout" grep -q '"format": "velk-frame"' "$work/windows/export.out"

run write --online write --slot 0 poll.frm
compare write 0
run read --online read --slot 0 --channel 422 back.frm
compare read 0 back.frm
# A read gives the module's form of the file (frames packed, no port index):
# the same differences on both.
run diff diff poll.frm back.frm
compare diff 1
run verify --online verify --slot 0 poll.frm
compare verify 0

# A V2.0 module's records have no time stamp: every byte must match.
run monitor-v2 --online monitor --slot 3 --csv monitor-v2.csv
compare monitor-v2 0 monitor-v2.csv
# A V3.1 module stamps each record with its own clock: all but the times.
run monitor --online monitor --slot 0 --csv monitor.csv
for side in linux windows; do
  for f in monitor.out monitor.csv; do
    sed -i -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}/TIME/' "$work/$side/$f"
  done
done
compare monitor 0 monitor.csv
check "monitor: four rows" [ "$(grep -c TIME "$work/windows/monitor.out")" = 4 ]

# The same refusals, messages and statuses.
run empty-slot --online write --slot 5 poll.frm
compare empty-slot 1
run usage --online write poll.frm
compare usage 2
run missing show nothing.frm
compare missing 1

finish
