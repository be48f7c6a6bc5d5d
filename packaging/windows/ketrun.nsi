; Ketrun's installer for Windows, made with NSIS 3 (scripts/package-windows.sh).
;
; Installs for the user who runs it, without administrator rights: the
; programs in %LOCALAPPDATA%\Programs\Ketrun, a Start-menu shortcut that starts
; Ketrun in %APPDATA%\Ketrun (Ketrun.ini lives in the folder Ketrun starts in,
; and Program Files is not a folder the user can write), an uninstaller in
; Add/Remove Programs, and Ketrun in "Open with" for .ngc, .nc and .tap files
; without making it their default program. Installing again upgrades in place;
; uninstalling leaves the settings folder alone. /S installs or uninstalls
; silently, /D=FOLDER (last on the command line) installs elsewhere.
;
;   makensis -DVERSION=X.Y.Z -DPUBLISHER=... -DCOPYRIGHT=... -DSTAGE=FOLDER -DOUTFILE=SETUP.exe ketrun.nsi
;
; STAGE holds ketrun.exe, ketrun-cli.exe and LICENSE.txt (CR LF line ends).

!ifndef VERSION | PUBLISHER | COPYRIGHT | STAGE | OUTFILE
  !error "Give VERSION, PUBLISHER, COPYRIGHT, STAGE and OUTFILE with -D (see the head of this file)"
!endif
!searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "." VERSION_PATCH
!ifndef VERSION_PATCH
  !error "VERSION must be MAJOR.MINOR.PATCH, not ${VERSION}"
!endif

Unicode true
; The programs are 64-bit; a 64-bit installer sees the same registry and
; folders they do.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh
!include Integration.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ketrun"
; The program as "Open with" lists it, and the type it offers for the files.
!define APPLICATION_KEY "Software\Classes\Applications\ketrun.exe"
!define PROGID "Ketrun.GCode"
!define SETTINGS_FOLDER "$APPDATA\Ketrun"
!define OPEN_COMMAND '"$INSTDIR\ketrun.exe" "%1"'

Name "Ketrun"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Ketrun"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Ketrun ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Ketrun"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Ketrun ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

; makensis works in this file's folder.
!define MUI_ICON "ketrun.ico"
!define MUI_UNICON "ketrun.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Ketrun"
!define MUI_FINISHPAGE_RUN_FUNCTION StartKetrun
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Ketrun"
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/ketrun.exe"
  File "${STAGE}/ketrun-cli.exe"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A shortcut starts in the folder last given to SetOutPath.
  SetOutPath "${SETTINGS_FOLDER}"
  CreateShortCut "$SMPROGRAMS\Ketrun.lnk" "$INSTDIR\ketrun.exe" "" "$INSTDIR\ketrun.exe" 0 SW_SHOWNORMAL "" \
    "Converts and joins the G-code files of an F-Engrave job"

  Call RegisterOpenWith
  Call RegisterUninstaller
SectionEnd

; As the Start-menu shortcut does: in the settings folder.
Function StartKetrun
  SetOutPath "${SETTINGS_FOLDER}"
  Exec '"$INSTDIR\ketrun.exe"'
FunctionEnd

!macro OpenWithType extension
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" "${extension}" ""
  ; Only a name among the type's offers: the key's default value, the type's
  ; default program, is not touched.
  WriteRegNone HKCU "Software\Classes\${extension}\OpenWithProgids" "${PROGID}"
!macroend

Function RegisterOpenWith
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "Ketrun"
  WriteRegStr HKCU "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\ketrun.exe,0"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '${OPEN_COMMAND}'
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "G-code file"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\ketrun.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '${OPEN_COMMAND}'
  !insertmacro OpenWithType ".ngc"
  !insertmacro OpenWithType ".nc"
  !insertmacro OpenWithType ".tap"
  ${NotifyShell_AssocChanged}
FunctionEnd

Function RegisterUninstaller
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Ketrun"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ketrun.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

!macro ForgetOpenWithType extension
  DeleteRegValue HKCU "Software\Classes\${extension}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\${extension}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\${extension}"
!macroend

; The settings folder and its Ketrun.ini stay: they are the user's. So does
; anything else the user put in the program's folder.
Section "Uninstall"
  Delete "$INSTDIR\ketrun.exe"
  Delete "$INSTDIR\ketrun-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Ketrun.lnk"

  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  !insertmacro ForgetOpenWithType ".ngc"
  !insertmacro ForgetOpenWithType ".nc"
  !insertmacro ForgetOpenWithType ".tap"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${NotifyShell_AssocChanged}
SectionEnd
