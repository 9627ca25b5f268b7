; smptest's Windows installer, built by makensis (NSIS 3) from CMake
; (win32/CMakeLists.txt, target smp_installer), which passes in:
;   VERSION  the program's version, major.minor.patch
;   TITLE    the application's title, as its windows and message boxes show it
;   PROGRAM  the program to install as smptest.exe
;   ICON     the program's icon (.ico), for the installer and uninstaller
;   README   README.txt, LICENSE  LICENSE.txt
;   OUTFILE  the installer to write
;
; It installs for every user of the machine under Program Files (64-bit),
; with a Start-menu shortcut and an entry among the installed programs; its
; uninstaller removes all of it. The project has no web address, so the
; entry has none.
; A 64-bit installer for the 64-bit program: it also runs under a 64-bit-only
; Wine (Debian's wine64 without wine32), where the test runs it.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\smptest"

Name "smptest ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\smptest"
RequestExecutionLevel admin
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "smptest"
VIAddVersionKey /LANG=1033 "CompanyName" "the smptest authors"
VIAddVersionKey /LANG=1033 "FileDescription" "smptest ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright the smptest authors, MIT license"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LicenseData "${LICENSE}"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "smptest"
    SetOutPath "$INSTDIR"
    File "/oname=smptest.exe" "${PROGRAM}"
    File "/oname=README.txt" "${README}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortCut "$SMPROGRAMS\smptest.lnk" "$INSTDIR\smptest.exe" "" "$INSTDIR\smptest.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "smptest"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the smptest authors"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\smptest.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KB, as the installed-programs list shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\smptest.lnk"
    Delete "$INSTDIR\smptest.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
