; The Windows installer of Coriva (NSIS, made on Linux by scripts/build-windows):
;   makensis -DVERSION=4.10 -DSOURCE=<program folder> -DOUTFILE=<setup.exe> coriva.nsi
; Installs for the current user, without administrator rights, into a folder
; the user can write (the program keeps its store, settings and archive
; beside itself): %LOCALAPPDATA%\Programs\Coriva. Adds a Start-menu entry and,
; when asked, a desktop icon. The uninstaller removes the program's files and
; leaves the user's dati\, CORIVA.XML and the archive unless asked.
; Silent install: Coriva-setup.exe /S [/D=FOLDER]; silent uninstall keeps the data.
; 64-bit, like the program (and a 64-bit Windows needs no 32-bit layer for it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef SOURCE
  !error "SOURCE (the program folder) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Coriva-${VERSION}-setup.exe"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "Coriva ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Coriva"
InstallDirRegKey HKCU "Software\Coriva" "InstallDir"
ShowInstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Coriva"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\coriva.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Avvia Coriva"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Coriva (programma)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Disinstalla Coriva.exe"
  WriteRegStr HKCU "Software\Coriva" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Coriva"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Coriva"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\coriva.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Disinstalla Coriva.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Disinstalla Coriva.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  CreateDirectory "$SMPROGRAMS\Coriva"
  CreateShortcut "$SMPROGRAMS\Coriva\Coriva.lnk" "$INSTDIR\coriva.exe" "" "$INSTDIR\coriva.exe" 0
  CreateShortcut "$SMPROGRAMS\Coriva\Manuale di Coriva.lnk" "$INSTDIR\manuale.pdf"
  CreateShortcut "$SMPROGRAMS\Coriva\Disinstalla Coriva.lnk" "$INSTDIR\Disinstalla Coriva.exe"
SectionEnd

Section /o "Icona sul desktop" SecDesktop
  CreateShortcut "$DESKTOP\Coriva.lnk" "$INSTDIR\coriva.exe" "" "$INSTDIR\coriva.exe" 0
SectionEnd

LangString DESC_SecProgram ${LANG_ITALIAN} "Il programma, il catalogo dei modelli e il manuale."
LangString DESC_SecDesktop ${LANG_ITALIAN} "Un'icona di Coriva sul desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} $(DESC_SecDesktop)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The program's own files (what the installer put there, and what an update
; may have added): removed. The user's data stays unless the second component
; is chosen.
Section "un.Coriva (programma)" UnSecProgram
  SectionIn RO
  Delete "$DESKTOP\Coriva.lnk"
  RMDir /r "$SMPROGRAMS\Coriva"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\manuale.pdf"
  Delete "$INSTDIR\installed.release"
  Delete "$INSTDIR\WUPDATE.LOG"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\fonts"
  RMDir /r "$INSTDIR\catalogo"
  RMDir /r "$INSTDIR\_update"
  RMDir /r "$INSTDIR\backup"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Coriva"
  ; Empty only: a folder that still holds the user's data stays.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Anche i dati, le impostazioni e l'archivio" UnSecData
  RMDir /r "$INSTDIR\dati"
  Delete "$INSTDIR\CORIVA.XML"
  Delete "$INSTDIR\*.rtf"
  Delete "$INSTDIR\*.pdf"
  Delete "$INSTDIR\*.txt"
  RMDir "$INSTDIR"
SectionEnd

LangString DESC_UnSecProgram ${LANG_ITALIAN} "Il programma. I dati, le impostazioni e l'archivio restano."
LangString DESC_UnSecData ${LANG_ITALIAN} "Cancella anche la cartella dati (archivio compreso), CORIVA.XML e i file di lavoro."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} $(DESC_UnSecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} $(DESC_UnSecData)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
