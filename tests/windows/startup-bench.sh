#!/usr/bin/env bash
# startup-bench.sh [PAIRS]: the Linux build's startup_bench run on the Windows
# programs under wine: velk-frame-editor.exe against hello_widgets.exe (the
# same Qt Widgets hello world, cross-built), both from one copy of dist/ with
# nothing but its DLLs, in one fresh wine prefix whose session starts on the
# benchmark's own Xvfb. Prints startup_bench's figures; not a test.
# Needs ./dev windows and ./dev build first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
dist="$root/build/windows/dist"
hello="$root/build/windows/tests/windows/hello_widgets.exe"
bench="$root/build/default/tests/bench/startup_bench"
for f in "$dist/velk-frame-editor.exe" "$hello" "$bench"; do
  [ -e "$f" ] || { echo "startup-bench.sh: missing $f (./dev windows, ./dev build)" >&2; exit 1; }
done

run="$(mktemp -d "${TMPDIR:-/tmp}/velk-startup-wine.XXXXXX")"
export WINEPREFIX="$run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$run"' EXIT
cp -r "$dist" "$run/app"
cp "$hello" "$run/app/"
# Stripped as the installed programs are.
x86_64-w64-mingw32-strip --strip-unneeded "$run/app/hello_widgets.exe"
# The prefix first, then no server: the benchmark's first program starts the
# session on the benchmark's display.
DISPLAY= "$here/wine-run" --bare cmd /c exit 0 </dev/null >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
for program in velk-frame-editor hello_widgets; do
  printf '#!/bin/sh\nexec "%s" --bare "%s"\n' "$here/wine-run" "$run/app/$program.exe" >"$run/$program"
  chmod +x "$run/$program"
done
echo "under wine $(wine --version 2>/dev/null): velk-frame-editor.exe against hello_widgets.exe"
"$bench" "${1:-8}" "$run/velk-frame-editor" "$run/hello_widgets"
