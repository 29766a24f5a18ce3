#!/usr/bin/env bash
# The installer as a user's script runs it: silently into C:\velk
# (/S /D=C:\velk). The folder then holds what build/windows/dist holds, byte
# for byte, and the uninstaller; the Start Menu has the editor and the
# installed programs' list the package, with its folder and size; .frm files
# open in the editor; the installed programs run with nothing but their own
# folder (velk-frame.exe --version as on Linux, the editor shows its main
# window); the uninstaller, silent too, takes the folder, the Start Menu
# entry, the list's entry and the file type away again. A second install
# finds .frm owned by another program and leaves it the default.
# Before that, what dist/ holds: version information in every program, the
# editor's icon up to 256 px, a licence for every library, no build time; and
# a second CPack run of the same tree makes the same installer.
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

: "${INSTALLER:?}"
lin="$LINUX_BUILD/src/cli/velk-frame"
dist="$WINDOWS_BUILD/dist"
need "$INSTALLER" "$lin" "$dist/velk-frame.exe"
: "${VERSION:?}" "${OBJDUMP:?}"
need_display
target="$WINEPREFIX/drive_c/velk"
rm -rf "$target"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velk Frame Editor'
listed() { wine_run reg query "$uninstall_key" >/dev/null 2>&1; }
not_listed() { ! listed; }
start_menu_entries() {
  find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Velk Frame Editor.lnk' 2>/dev/null
}
listing() { (cd "$1" && find . -type f ! -name Uninstall.exe | sort); }
# reg_value KEY NAME: the value's data as reg query prints it, or nothing.
reg_value() {
  wine_run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_default() {
  wine_run reg query "$1" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *([^)]*) *REG_[A-Z_]* *//p'
}
# reg.exe under a loaded wine now and then ends at once without an answer: a
# key is missing only when three queries in a row do not find it.
has_key() {
  local try
  for try in 1 2 3; do
    wine_run reg query "$@" >/dev/null 2>&1 && return 0
    [ "$try" = 3 ] || sleep 0.3
  done
  return 1
}
no_key() { ! has_key "$@"; }
progid='VelkFrameEditor.FrameFile'
classes='HKLM\Software\Classes'

# --- dist/ as it is built ---------------------------------------------------
for exe in "$dist"/*.exe; do
  name="$(basename "$exe" .exe)"
  info="$(wrestool -x --raw -t16 "$exe" 2>/dev/null | tr -d '\0')"
  missing=""
  for field in "ProductNameVelk Frame Editor" "CompanyNameVelk Frame Editor developers" \
               "FileVersion$VERSION" "ProductVersion$VERSION" "OriginalFilename$name.exe" \
               "LegalCopyrightCopyright (c) 2026 the Velk Frame Editor developers" FileDescription; do
    [[ "$info" == *"$field"* ]] || missing+=" [$field]"
  done
  check "$name.exe has its version information${missing:+ (lacks$missing)}" [ -z "$missing" ]
done
wrestool -x -t14 "$dist/velk-frame-editor.exe" >"$work/editor.ico" 2>/dev/null
check "the editor's icon has a 256-px image" grep -q -- '--width=256 --height=256' \
  <(icotool -l "$work/editor.ico" 2>/dev/null)

# Every DLL is named in the notice, and every licence text it names is there.
notice="$dist/licenses/NOTICE.txt"
check "licenses\\NOTICE.txt is there" [ -f "$notice" ]
check "licenses\\LICENSE.txt is the project's MIT licence" \
  cmp -s "$dist/licenses/LICENSE.txt" "$here/../../LICENSE"
unnamed=""
while read -r dll; do
  grep -qF "$(basename "$dll")" "$notice" 2>/dev/null || unnamed+=" $dll"
done < <(cd "$dist" && find . -iname '*.dll')
check "the notice names every DLL${unnamed:+ (not:$unnamed)}" [ -z "$unnamed" ]
absent=""
for text in $(grep -o '[A-Za-z0-9.+-]*\.txt' "$notice" 2>/dev/null | sort -u); do
  [ -f "$dist/licenses/$text" ] || absent+=" $text"
done
check "every licence text the notice names is there${absent:+ (not:$absent)}" [ -z "$absent" ]
# The LGPL's libraries: the notice names the source packages kept beside the installer.
for dsc in "$WINDOWS_BUILD"/sources/*.dsc; do
  check "the notice names $(basename "$dsc")" grep -qF "$(basename "$dsc")" "$notice"
done
check "Qt's source package is kept" compgen -G "$WINDOWS_BUILD/sources/qt6-base_*.dsc"
# Our patches to a library: beside its source package and in licenses\, and named.
for patch in "$here"/../../packaging/windows/*-*.patch; do
  [ -f "$patch" ] || continue
  name="$(basename "$patch")"
  same "$name is beside the source packages" "$patch" "$WINDOWS_BUILD/sources/$name"
  same "$name is in licenses\\" "$patch" "$dist/licenses/$name"
  check "the notice names $name as our change" grep -qF "built with $name" "$notice"
done
check "the notice says which libraries we did not change" grep -qF "Changed by us: nothing." "$notice"

# No build time in the programs' headers: all carry the one stamp of the commit.
stamps="$(cd "$dist" && find . -iname '*.exe' -o -iname '*.dll' | sort |
  while read -r f; do "$OBJDUMP" -p "$f" | sed -n 's/^Time\/Date\t\+//p'; done | sort -u)"
check "one time stamp in every PE header (${stamps//$'\n'/, })" [ "$(wc -l <<<"$stamps")" -eq 1 ]
epoch="$(date -d "$stamps" +%s 2>/dev/null)"
if [ -n "$epoch" ] &&
    SOURCE_DATE_EPOCH="$epoch" cpack -G NSIS --config "$WINDOWS_BUILD/CPackConfig.cmake" \
      -B "$work/again" >"$work/cpack.log" 2>&1; then
  same "CPack again makes the same installer" "$INSTALLER" "$work/again/$(basename "$INSTALLER")"
else
  bad "CPack again makes the same installer"
  tail -n 5 "$work/cpack.log" | sed 's/^/     /'
fi

check "the installer ends with status 0" wine_run "$INSTALLER" /S '/D=C:\velk'
check "C:\\velk holds the uninstaller" [ -f "$target/Uninstall.exe" ]
listing "$dist" >"$work/dist.txt"
listing "$target" >"$work/installed.txt"
same "C:\\velk holds exactly the files dist/ holds" "$work/dist.txt" "$work/installed.txt"
differing=""
while read -r f; do
  cmp -s "$dist/$f" "$target/$f" || differing+=" $f"
done <"$work/dist.txt"
check "each installed file is dist/'s byte for byte${differing:+ (not:$differing)}" [ -z "$differing" ]
check "the Start Menu has the editor" [ -n "$(start_menu_entries)" ]
check "the installed programs' list has it" listed
check "the list's entry has InstallLocation C:\\velk" \
  [ "$(reg_value "$uninstall_key" InstallLocation)" = 'C:\velk' ]
size_kib=$(( $(du -sk --apparent-size "$target" | cut -f1) ))
listed_kib=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
check "the list's entry has EstimatedSize ($listed_kib KiB, the folder $size_kib KiB)" \
  [ "$listed_kib" -gt $((size_kib * 9 / 10)) -a "$listed_kib" -le $((size_kib + 64)) ]
check ".frm files are frame files of the editor" [ "$(reg_default "$classes\\.frm")" = "$progid" ]
check "the editor is among the programs for .frm" \
  has_key "$classes\\.frm\\OpenWithProgids" /v "$progid"
check "Open starts the installed editor with the file" \
  [ "$(reg_default "$classes\\$progid\\shell\\open\\command")" = '"C:\velk\velk-frame-editor.exe" "%1"' ]
check "frame files show the editor's icon" \
  [ "$(reg_default "$classes\\$progid\\DefaultIcon")" = 'C:\velk\velk-frame-editor.exe,0' ]
entry="$(start_menu_entries | head -n 1)"
check "the entry starts C:\velk\velk-frame-editor.exe" \
  grep -qaF 'C:\velk\velk-frame-editor.exe' "${entry:-/nonexistent}"

"$lin" --version >"$work/version.linux" 2>&1
wine_run --bare 'C:\velk\velk-frame.exe' --version >"$work/version.windows" 2>&1
same "the installed velk-frame.exe --version" "$work/version.linux" "$work/version.windows"
# The editor's own options answer on stdout, without a window.
wine_run --bare 'C:\velk\velk-frame-editor.exe' --version >"$work/editor.version" 2>"$work/editor.err"
check "the installed editor answers --version on stdout" \
  [ "$(tr -d '\r' <"$work/editor.version")" = "velk-frame-editor $VERSION" ]
if [ -f "$target/velk-frame-editor.exe" ]; then
  if "$here/shows-window.sh" "Frame Editor" \
      "$work/editor.log" env -u QT_QPA_PLATFORM "${WINE[@]}" --bare 'C:\velk\velk-frame-editor.exe' \
      >"$work/shows.out" 2>&1; then
    ok "the installed editor shows its main window"
  else
    bad "the installed editor shows its main window"
    sed 's/^/     /' "$work/shows.out" "$work/editor.log"
  fi
fi

# As Explorer opens a frame file: the shell follows .frm to the editor's
# open command, and the editor shows that file.
frames="$WINEPREFIX/drive_c/velk-frames"
mkdir -p "$frames"
"$lin" new "$frames/poll.frm" >/dev/null 2>&1
if "$here/shows-window.sh" 'Frame Editor (C:\velk-frames\poll.frm)' "$work/open.log" \
    env -u QT_QPA_PLATFORM "${WINE[@]}" --bare start /wait 'C:\velk-frames\poll.frm' \
    >"$work/open.out" 2>&1; then
  ok "a .frm file opened through the shell shows in the installed editor"
else
  bad "a .frm file opened through the shell shows in the installed editor"
  sed 's/^/     /' "$work/open.out" "$work/open.log"
fi
wine_run taskkill /f /im velk-frame-editor.exe >/dev/null 2>&1
rm -rf "$frames"

# The uninstaller copies itself away and returns at once: wait for the folder.
check "the uninstaller ends with status 0" wine_run 'C:\velk\Uninstall.exe' /S
for _ in $(seq 600); do
  [ -e "$target" ] || break
  sleep 0.1
done
if [ -e "$target" ]; then
  bad "the uninstaller removes C:\\velk"
  find "$target" | sed 's/^/     left: /'
else
  ok "the uninstaller removes C:\\velk"
fi
check "the Start Menu entry is gone" [ -z "$(start_menu_entries)" ]
check "the installed programs' list has it no more" not_listed
check "the frame file type is gone" no_key "$classes\\$progid"
check ".frm has no entry left" no_key "$classes\\.frm"

# .frm belongs to another program: the installer adds itself to the choice
# and leaves the default; its uninstaller takes only its own entries.
wine_run reg add "$classes\\.frm" /ve /d Other.Document /f >/dev/null 2>&1
check "a second install ends with status 0" wine_run "$INSTALLER" /S '/D=C:\velk'
check "another program's .frm stays the default" [ "$(reg_default "$classes\\.frm")" = Other.Document ]
check "the editor is among the programs for .frm beside it" \
  has_key "$classes\\.frm\\OpenWithProgids" /v "$progid"
check "its uninstaller ends with status 0" wine_run 'C:\velk\Uninstall.exe' /S
for _ in $(seq 600); do
  [ -e "$target" ] || break
  sleep 0.1
done
check "the other program's .frm default is left" [ "$(reg_default "$classes\\.frm")" = Other.Document ]
check "the editor is no more among them" no_key "$classes\\.frm\\OpenWithProgids" /v "$progid"
wine_run reg delete "$classes\\.frm" /f >/dev/null 2>&1

finish
