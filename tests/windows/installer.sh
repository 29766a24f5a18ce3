#!/usr/bin/env bash
# The installer as a user's script runs it: silently into C:\velk
# (/S /D=C:\velk). The folder then holds what build/windows/dist holds and
# the uninstaller; the Start Menu has the editor and the installed programs'
# list the package; the installed programs run with nothing but their own
# folder (velk-frame.exe --version as on Linux, the editor shows its main
# window); the uninstaller, silent too, takes the folder, the Start Menu
# entry and the list's entry away again.
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/harness.sh"

: "${INSTALLER:?}"
lin="$LINUX_BUILD/src/cli/velk-frame"
dist="$WINDOWS_BUILD/dist"
need "$INSTALLER" "$lin" "$dist/velk-frame.exe"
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

check "the installer ends with status 0" wine_run "$INSTALLER" /S '/D=C:\velk'
check "C:\\velk holds the uninstaller" [ -f "$target/Uninstall.exe" ]
listing "$dist" >"$work/dist.txt"
listing "$target" >"$work/installed.txt"
same "C:\\velk holds exactly what dist/ holds" "$work/dist.txt" "$work/installed.txt"
check "the Start Menu has the editor" [ -n "$(start_menu_entries)" ]
check "the installed programs' list has it" listed
entry="$(start_menu_entries | head -n 1)"
check "the entry starts C:\velk\velk-frame-editor.exe" \
  grep -qaF 'C:\velk\velk-frame-editor.exe' "${entry:-/nonexistent}"

"$lin" --version >"$work/version.linux" 2>&1
wine_run --bare 'C:\velk\velk-frame.exe' --version >"$work/version.windows" 2>&1
same "the installed velk-frame.exe --version" "$work/version.linux" "$work/version.windows"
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

finish
