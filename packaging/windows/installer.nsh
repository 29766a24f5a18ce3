; Beside CPack's installer script: the installed programs' list learns where
; the programs are and their size, and frame files (.frm) open in the editor.
; Included in the installer's first section, before its files.

!include "FileFunc.nsh"

; Files keep no time stamp of the build: two builds give the same installer.
SetDateSave off

!define VELK_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velk Frame Editor"
!define VELK_PROGID "VelkFrameEditor.FrameFile"
!define VELK_CLASSES "Software\Classes"

; SHCNE_ASSOCCHANGED: Explorer reads the file types again.
!macro VelkAssociationsChanged
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
!macroend

!macro VelkInstall
  WriteRegStr SHCTX "${VELK_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${VELK_UNINSTALL_KEY}" "EstimatedSize" $0

  ; The frame file type: the editor's icon, and Open starts the editor with the file.
  WriteRegStr SHCTX "${VELK_CLASSES}\${VELK_PROGID}" "" "Velk frame file"
  WriteRegStr SHCTX "${VELK_CLASSES}\${VELK_PROGID}\DefaultIcon" "" "$INSTDIR\velk-frame-editor.exe,0"
  WriteRegStr SHCTX "${VELK_CLASSES}\${VELK_PROGID}\shell\open\command" "" '"$INSTDIR\velk-frame-editor.exe" "%1"'
  ; Always among the programs that open .frm; the default only when no
  ; other program is.
  WriteRegStr SHCTX "${VELK_CLASSES}\.frm\OpenWithProgids" "${VELK_PROGID}" ""
  ReadRegStr $0 HKCR ".frm" ""
  StrCmp $0 "" 0 +2
    WriteRegStr SHCTX "${VELK_CLASSES}\.frm" "" "${VELK_PROGID}"
  !insertmacro VelkAssociationsChanged
!macroend

!macro VelkUninstall
  DeleteRegKey SHCTX "${VELK_CLASSES}\${VELK_PROGID}"
  DeleteRegValue SHCTX "${VELK_CLASSES}\.frm\OpenWithProgids" "${VELK_PROGID}"
  ; The default only when it is still ours.
  ReadRegStr $0 SHCTX "${VELK_CLASSES}\.frm" ""
  StrCmp $0 "${VELK_PROGID}" 0 +2
    DeleteRegValue SHCTX "${VELK_CLASSES}\.frm" ""
  DeleteRegKey /ifempty SHCTX "${VELK_CLASSES}\.frm\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "${VELK_CLASSES}\.frm"
  !insertmacro VelkAssociationsChanged
!macroend
