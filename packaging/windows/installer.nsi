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
; Where the runtime's own installer records the installed version ("pv"): machine-wide (native and 32-bit views)
; and per user.
!define RUNTIME_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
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

; Sets $R0 to 1 when one of the runtime's places names an installed version, 0 otherwise.
!macro RuntimeVersionAt ROOT KEY
  ReadRegStr $R1 ${ROOT} "${KEY}" "pv"
  ${If} $R1 != ""
  ${AndIf} $R1 != "0.0.0.0"
    StrCpy $R0 1
  ${EndIf}
!macroend

Function RuntimeInstalled
  StrCpy $R0 0
  SetRegView 64
  !insertmacro RuntimeVersionAt HKLM "SOFTWARE\${RUNTIME_CLIENT_KEY}"
  SetRegView 32
  !insertmacro RuntimeVersionAt HKLM "SOFTWARE\${RUNTIME_CLIENT_KEY}"
  SetRegView default
  !insertmacro RuntimeVersionAt HKCU "Software\${RUNTIME_CLIENT_KEY}"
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
