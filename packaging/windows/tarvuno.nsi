; The shell's NSIS installer, built by scripts/package-windows, which defines
;   PRODUCT_NAME, VERSION (major.minor.patch), STAGE (the folder with tarvuno-shell.exe, the
;   backend tarvuno.exe beside it and the backend's resources), STAGE_FILES (a script that
;   removes exactly what STAGE holds from $INSTDIR), OUT_FILE, and SIGN_COMMAND when the
;   uninstaller is to be signed.
;
; A per-user installation into %LOCALAPPDATA%\Programs\<product>; no administrator rights.
; Options, as the shell's updater passes them:
;   /S        quiet: no window at all (NSIS's own option)
;   /P        passive: only the progress page, which closes by itself
;   /R        start the shell once the files are in place
;   /NS       no Start-menu or desktop shortcuts
;   /UPDATE   an update: the folder of the installed version, without asking
;   /ARGS ... everything after it is the command line the shell is started again with
;   /D=DIR    the folder (NSIS's own option; last on the command line)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh

!define SHELL_EXE "tarvuno-shell.exe"
!define BACKEND_EXE "tarvuno.exe"
!define APP_KEY "Software\${PRODUCT_NAME}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_NAME}"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${APP_KEY}" "InstallDir"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT_NAME} ${VERSION} Setup"

!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

Var Passive
Var Restart
Var NoShortcuts
Var Update
Var RestartArgs

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${SHELL_EXE}"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$RestartArgs"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassiveOrUpdate
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassiveOrUpdate
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishPage
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The text after the first " /ARGS " of the command line.
Function ReadRestartArgs
  ${GetParameters} $0
  StrCpy $0 " $0 "
  StrCpy $RestartArgs ""
  StrLen $1 $0
  StrCpy $2 0
  ${DoWhile} $2 < $1
    StrCpy $3 $0 7 $2
    ${If} $3 == " /ARGS "
      IntOp $2 $2 + 7
      StrCpy $RestartArgs $0 "" $2
      ; Without the blank added above.
      StrCpy $RestartArgs $RestartArgs -1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd

; Whether option $0 stands on its own before any /ARGS: its answer in $1, "1" or "".
Function HasOption
  ${GetParameters} $2
  StrCpy $2 " $2 "
  StrCpy $1 ""
  StrCpy $0 " $0 "
  StrLen $3 $2
  StrLen $4 $0
  StrCpy $5 0
  ${DoWhile} $5 < $3
    StrCpy $6 $2 7 $5
    ${If} $6 == " /ARGS "
      ${Break}
    ${EndIf}
    StrCpy $6 $2 $4 $5
    ${If} $6 == $0
      StrCpy $1 "1"
      ${Break}
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
FunctionEnd

Function .onInit
  StrCpy $0 "/P"
  Call HasOption
  StrCpy $Passive $1
  StrCpy $0 "/R"
  Call HasOption
  StrCpy $Restart $1
  StrCpy $0 "/NS"
  Call HasOption
  StrCpy $NoShortcuts $1
  StrCpy $0 "/UPDATE"
  Call HasOption
  StrCpy $Update $1
  Call ReadRestartArgs
  ${If} $Passive == "1"
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == "1"
    Abort
  ${EndIf}
FunctionEnd

Function SkipWhenPassiveOrUpdate
  Call SkipWhenPassive
  ${If} $Update == "1"
    Abort
  ${EndIf}
FunctionEnd

; With /R the shell is started once the installer closes, so the finish page does not offer it.
Function SkipFinishPage
  Call SkipWhenPassive
  ${If} $Restart == "1"
    Abort
  ${EndIf}
FunctionEnd

; The shell that started an update ends itself right after; its backend goes on running and holds
; its program file. Both are waited for, and the backend is ended, before files are replaced.
Function StopRunningProgram
  ${IfNot} ${FileExists} "$INSTDIR\${SHELL_EXE}"
    Return
  ${EndIf}
  nsExec::Exec 'taskkill /F /IM "${BACKEND_EXE}"'
  Pop $0
  StrCpy $0 0
  ${Do}
    ClearErrors
    FileOpen $1 "$INSTDIR\${SHELL_EXE}" a
    ${IfNot} ${Errors}
      FileClose $1
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
    ${If} $0 > 100
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd

Section "Install"
  Call StopRunningProgram
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${APP_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${SHELL_EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $NoShortcuts != "1"
    CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${SHELL_EXE}"
    CreateShortCut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\${SHELL_EXE}"
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $Restart == "1"
    Exec '"$INSTDIR\${SHELL_EXE}" $RestartArgs'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  nsExec::Exec 'taskkill /F /IM "${BACKEND_EXE}"'
  Pop $0
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  ; Only what the installer put there: the folder may have been chosen to hold other files too.
  !include "${STAGE_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${APP_KEY}"
SectionEnd
