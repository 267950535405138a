; The per-user Windows installer. Built by the `installer` target of the cross-build (cmake/VeskInstaller.cmake),
; which passes the identity, the version and the files as -D definitions:
;   PRODUCT_NAME PUBLISHER APP_ID PACKAGE_NAME VERSION VERSION4 HOMEPAGE EXE ICON OUTFILE
;   LOADER_DLL (optional: the engine loader shipped beside the program)
;   BOOTSTRAPPER (optional: the runtime's bootstrapper, packed in and run when the runtime is missing)
; Exit codes: 0 installed, 1 cancelled by the user, 3 the runtime is missing and could not be installed,
; 4 the running program did not close.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define EXE_NAME "${PACKAGE_NAME}.exe"
!define UNINSTALLER "desinstalar.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; Where the runtime's updater records the installed version's folder (the "EBWebView" value): machine-wide in
; both registry views, then per user. The same places and the same test as the program's own lookup
; (src/shell_win32/webview2_loader.h): a folder named for a version other than 0.0.0.0 holding the runtime's
; 64-bit embedded-browser library.
!define RUNTIME_STATE_KEY "Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_LIBRARY "EBWebView\x64\EmbeddedBrowserWebView.dll"
!define BOOTSTRAPPER_NAME "MicrosoftEdgeWebview2Setup.exe"
!define EXIT_RUNTIME_MISSING 3
!define EXIT_PROGRAM_RUNNING 4

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir ${PRODUCT_NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "${PUBLISHER}"

LangString RuntimeMissing ${LANG_SPANISH} "${PRODUCT_NAME} necesita Microsoft Edge WebView2 Runtime, que no está \
instalado en este equipo.$\r$\n$\r$\nDescárguelo desde https://go.microsoft.com/fwlink/p/?LinkId=2124703 (o copie \
${BOOTSTRAPPER_NAME} junto a este instalador) y vuelva a ejecutar el instalador.$\r$\n$\r$\nNo se ha instalado nada."
LangString ProgramRunning ${LANG_SPANISH} "${PRODUCT_NAME} está abierto. Se cerrará para continuar."
LangString ProgramStillRunning ${LANG_SPANISH} "${PRODUCT_NAME} sigue abierto. Ciérrelo y vuelva a intentarlo."

; ---- the runtime ------------------------------------------------------------------------------------------------

; Sets $R0 to 1 when the place records an installed runtime, leaves it alone otherwise.
!macro RuntimeAt ROOT KEY
  ReadRegStr $R1 ${ROOT} "${KEY}" "EBWebView"
  ; Trailing separators do not count; the last component must be a version other than 0.0.0.0.
  ${DoWhile} $R1 != ""
    StrCpy $R2 $R1 1 -1
    ${If} $R2 != "\"
    ${AndIf} $R2 != "/"
      ${ExitDo}
    ${EndIf}
    StrCpy $R1 $R1 -1
  ${Loop}
  ${GetFileName} $R1 $R2
  Push $R2
  Call IsInstalledVersion
  Pop $R3
  ${If} $R3 == 1
  ${AndIf} ${FileExists} "$R1\${RUNTIME_LIBRARY}"
  ${AndIfNot} ${FileExists} "$R1\${RUNTIME_LIBRARY}\*.*"
    StrCpy $R0 1
  ${EndIf}
!macroend

; Pops a name and pushes 1 when it is dot-separated digit groups, not all zero, else 0.
Function IsInstalledVersion
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 0  ; position
  StrCpy $2 0  ; digits seen in the current group
  StrCpy $3 0  ; a digit other than 0 seen
  StrCpy $4 0  ; the answer
  ${Do}
    StrCpy $R9 $0 1 $1
    ${If} $R9 == ""
      ${If} $2 == 1
      ${AndIf} $3 == 1
        StrCpy $4 1
      ${EndIf}
      ${ExitDo}
    ${ElseIf} $R9 == "."
      ${IfThen} $2 == 0 ${|} ${ExitDo} ${|}
      StrCpy $2 0
    ${ElseIf} $R9 S>= "0"
    ${AndIf} $R9 S<= "9"
      StrCpy $2 1
      ${IfThen} $R9 != "0" ${|} StrCpy $3 1 ${|}
    ${Else}
      ${ExitDo}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function RuntimeInstalled
  StrCpy $R0 0
  SetRegView 32
  !insertmacro RuntimeAt HKLM "SOFTWARE\${RUNTIME_STATE_KEY}"
  SetRegView 64
  !insertmacro RuntimeAt HKLM "SOFTWARE\${RUNTIME_STATE_KEY}"
  SetRegView default
  !insertmacro RuntimeAt HKCU "SOFTWARE\${RUNTIME_STATE_KEY}"
FunctionEnd

; Runs a bootstrapper silently (it installs per user when not elevated) and looks again.
!macro RunBootstrapper PATH
  ${If} $R0 == 0
    ExecWait '"${PATH}" /silent /install'
    Call RuntimeInstalled
  ${EndIf}
!macroend

Function EnsureRuntime
  Call RuntimeInstalled
  ${If} $R0 == 0
  ${AndIf} ${FileExists} "$EXEDIR\${BOOTSTRAPPER_NAME}"
    !insertmacro RunBootstrapper "$EXEDIR\${BOOTSTRAPPER_NAME}"
  ${EndIf}
!ifdef BOOTSTRAPPER
  ${If} $R0 == 0
    InitPluginsDir
    File "/oname=$PLUGINSDIR\${BOOTSTRAPPER_NAME}" "${BOOTSTRAPPER}"
    !insertmacro RunBootstrapper "$PLUGINSDIR\${BOOTSTRAPPER_NAME}"
  ${EndIf}
!endif
  ${If} $R0 == 0
    MessageBox MB_OK|MB_ICONSTOP "$(RuntimeMissing)" /SD IDOK
    SetErrorLevel ${EXIT_RUNTIME_MISSING}
    Quit
  ${EndIf}
FunctionEnd

; ---- a running copy of the program ------------------------------------------------------------------------------

; The program's single-instance window (see src/shell_win32/single_instance.h) closes every window of the
; program when it receives WM_CLOSE, as if the user had closed them; the program then ends and this waits for it.
!macro CloseRunningProgram UN
Function ${UN}CloseRunningProgram
  FindWindow $0 "${APP_ID}-sic" "${APP_ID}-siw"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(ProgramRunning)" /SD IDOK IDOK close
  SetErrorLevel 1
  Quit
close:
  System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1)"
  System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2"
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  ${If} $2 P<> 0
    System::Call "kernel32::WaitForSingleObject(p r2, i 20000) i .r3"
    System::Call "kernel32::CloseHandle(p r2)"
  ${EndIf}
  FindWindow $0 "${APP_ID}-sic" "${APP_ID}-siw"
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(ProgramStillRunning)" /SD IDOK
    SetErrorLevel ${EXIT_PROGRAM_RUNNING}
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CloseRunningProgram ""
!insertmacro CloseRunningProgram "un."

; ---- install ----------------------------------------------------------------------------------------------------

Section "${PRODUCT_NAME}" SecProgram
  SectionIn RO
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${EXE}"
!ifdef LOADER_DLL
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Acceso directo en el escritorio" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
SectionEnd

Function .onInit
  ; Nothing is copied before the runtime is known to be there.
  Call EnsureRuntime
  ; An upgrade keeps the desktop shortcut an earlier installation made.
  ${If} ${FileExists} "$DESKTOP\${PRODUCT_NAME}.lnk"
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; ---- uninstall --------------------------------------------------------------------------------------------------

Section "un.${PRODUCT_NAME}" SecUnProgram
  SectionIn RO
  Call un.CloseRunningProgram
  ; Only what the installer put there: the folder goes only when nothing else is left in it.
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The engine's data (cookies, cache, sessions) and the saved window placement; kept unless the user ticks this.
Section /o "un.Borrar también los datos de usuario (sesión y posición de la ventana)" SecUnUserData
  RMDir /r "$LOCALAPPDATA\${APP_ID}"
  RMDir /r "$APPDATA\${APP_ID}"
SectionEnd
