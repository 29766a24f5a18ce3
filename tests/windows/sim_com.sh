#!/usr/bin/env bash
# velk-plc-sim.exe under wine, as Windows users test serial software: on one
# COM port of a virtual null-modem pair (socat's two ptys mapped as COM21 and
# COM22), velk-frame.exe on the other. Write, verify, read and monitor end as
# the Linux programs do against a Linux simulator; then the same simulator
# on TCP (--listen) answers a client.
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

sim_exe="$WINDOWS_BUILD/sim/velk-plc-sim.exe"
exe="$WINDOWS_BUILD/src/cli/velk-frame.exe"
lin="$LINUX_BUILD/src/cli/velk-frame"
need "$sim_exe" "$exe" "$lin"
command -v socat >/dev/null || { bad "socat is not installed (./dev installs it)"; finish; exit 1; }
sim_options=(--fast --slot 0 --slot 3=V2.0 --traffic-file "$here/data/traffic.txt")

# A Windows program outlives the wine loader that started it: the simulators
# are ended the Windows way (no other suite runs velk-plc-sim.exe).
stop_windows_sims() { wine_run taskkill /f /im velk-plc-sim.exe >/dev/null 2>&1 || true; }
trap 'stop_windows_sims; cleanup' EXIT

# first_line FILE: waits (at most 30 s, wine starts slowly) for the first
# line a program prints; SEEN is that line.
first_line() {
  SEEN=""
  for _ in $(seq 300); do
    # A whole line, without the CR of a Windows program's text output.
    if [ "$(wc -l <"$1")" -ge 1 ]; then
      SEEN="$(head -n 1 "$1" | tr -d '\r')"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

socat "pty,raw,echo=0,link=$work/A" "pty,raw,echo=0,link=$work/B" 2>"$work/socat.err" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/A" ] && [ -e "$work/B" ] && break; sleep 0.05; done
[ -e "$work/A" ] && [ -e "$work/B" ] || { bad "socat made no pair: $(cat "$work/socat.err")"; finish; exit 1; }
map_com 21 "$(readlink -f "$work/A")"
map_com 22 "$(readlink -f "$work/B")"

wine_run "$sim_exe" "${sim_options[@]}" --port COM21 >"$work/com.sim.out" 2>"$work/com.sim.err" </dev/null &
pids+=($!)
if first_line "$work/com.sim.out"; then
  check "velk-plc-sim.exe names the port it serves" [ "$SEEN" = COM21 ]
else
  bad "velk-plc-sim.exe printed nothing: $(cat "$work/com.sim.err")"
  finish
  exit 1
fi
start_sim linux "${sim_options[@]}" || { bad "velk-plc-sim for Linux"; finish; exit 1; }
linux_port="$SIM_PTY"

mkdir -p "$work/linux" "$work/windows"
"$lin" import "$here/data/poll.json" "$work/linux/poll.frm" >/dev/null
cp "$work/linux/poll.frm" "$work/windows/"

# run NAME ARGS...: velk-frame against the Linux simulator's pty, and
# velk-frame.exe against velk-plc-sim.exe through COM22.
run() {
  local name="$1"
  shift
  (cd "$work/linux" && "$lin" --port "$linux_port" "$@" >"$name.out" 2>"$name.err" </dev/null; echo $? >"$name.status")
  (cd "$work/windows" && wine_run "$exe" --port COM22 "$@" >"$name.out" 2>"$name.err" </dev/null; echo $? >"$name.status")
}

# compare NAME STATUS [FILE...]: both ended with STATUS and left the same
# files and stdout.
compare() {
  local name="$1" status="$2"
  shift 2
  local side
  for side in linux windows; do
    local got
    got="$(cat "$work/$side/$name.status")"
    if [ "$got" = "$status" ]; then
      ok "$name: $side status $status"
    else
      bad "$name: $side status $got, not $status"
      sed 's/^/     /' "$work/$side/$name.err"
    fi
  done
  local f
  for f in "$name.out" "$@"; do
    same "$name: $f" "$work/linux/$f" "$work/windows/$f"
  done
}

run write write --slot 0 poll.frm
compare write 0
run verify verify --slot 0 poll.frm
compare verify 0
run read read --slot 0 --channel 422 back.frm
compare read 0 back.frm
# A V2.0 module's records have no time stamp: every byte must match.
run monitor monitor --slot 3 --csv monitor.csv
compare monitor 0 monitor.csv
check "monitor: rows were collected" [ "$(wc -l <"$work/windows/monitor.csv")" -gt 1 ]

# The same simulator on TCP: port 0 picks one, the first line names it.
wine_run "$sim_exe" --fast --listen 127.0.0.1:0 >"$work/tcp.sim.out" 2>"$work/tcp.sim.err" </dev/null &
pids+=($!)
if first_line "$work/tcp.sim.out"; then
  address="$SEEN"
  check "--listen prints the port it took ($address)" \
    bash -c '[[ "$1" =~ ^127\.0\.0\.1:[1-9][0-9]*$ ]]' _ "$address"
  reply="$(exec 3<>"/dev/tcp/${address%:*}/${address##*:}" &&
    printf '\002j6A\003' >&3 && timeout 10 head -c 9 <&3 | od -An -c | tr -s ' ')"
  check "a TCP client gets the PLC type (${reply})" [ "$reply" = " 006 j 3 4 1 2 3 4 004" ]
else
  bad "velk-plc-sim.exe --listen printed nothing: $(cat "$work/tcp.sim.err")"
fi

finish
