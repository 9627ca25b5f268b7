; smptest's Windows installer, built by makensis (NSIS 3) from CMake
; (win32/CMakeLists.txt, target smp_installer), which passes in:
;   VERSION  the program's version, major.minor.patch
;   TITLE    the application's title, as its windows and message boxes show it
;   APP_ID   the application's id, the name of the mutexes a running smptest
;            holds (win32/SMP_RunningMark.h)
;   PROGRAM  the program to install as smptest.exe
;   PROGRAM_ARM64  optional: the Windows on Arm program, installed as
;            smptest.exe in its place on a machine whose own processor is
;            Arm64 (x64.nsh's IsNativeARM64: IsWow64Process2, which answers
;            the machine's processor also to this x86-64 installer running
;            under Windows 11's x64 emulation)
;   ICON     the program's icon (.ico), for the installer and uninstaller
;   README   README.txt, LICENSE  LICENSE.txt
;   LICENSE_PAGE  the license as the license page shows it: its paragraphs,
;            one line each, for the page's box to wrap
;   OUTFILE  the installer to write
;
; It installs for every user of the machine under Program Files (64-bit),
; with a Start-menu shortcut and an entry among the installed programs; its
; uninstaller removes all of it. The project has no web address, so the
; entry has none. Installing over an installed copy replaces its files and
; keeps its one entry.
;
; Neither the installer nor the uninstaller touches a file while smptest
; runs: they look for its mutexes first, at the start and again just before
; they write or delete. A mutex that cannot be opened for want of access
; (ERROR_ACCESS_DENIED: a copy another account started, seen from an
; installer elevated with a different one) exists, so smptest runs; only
; ERROR_FILE_NOT_FOUND says that no such mutex exists. Interactive, they say so and offer Retry and Cancel;
; silent (/S), they change nothing and end with the exit code
; SMP_EXIT_RUNNING below (32, Windows' ERROR_SHARING_VIOLATION: "being used by
; another process"). Cancel ends with that code too.
; A 64-bit installer for the 64-bit program: it also runs under a 64-bit-only
; Wine (Debian's wine64 without wine32), where the test runs it.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define SMP_EXIT_RUNNING 32
!define SMP_ERROR_FILE_NOT_FOUND 2

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\smptest"

Name "smptest ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\smptest"
; Over an installed copy: into its folder.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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

LicenseData "${LICENSE_PAGE}"

; Waits until no smptest runs: true at once when none does; otherwise, silent,
; it ends the installer or uninstaller with SMP_EXIT_RUNNING, and interactive
; it asks to close smptest and Retry, or Cancel, which ends it the same way.
!macro SMP_NOT_RUNNING_FUNCTION prefix
Function ${prefix}SmpNotRunning
    Push $0
    Push $1
    retry:
        ; SYNCHRONIZE (0x00100000): all it takes to open a mutex by name. ?e
        ; pushes the call's GetLastError.
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${APP_ID}") p .r0 ?e'
        Pop $1
        ${If} $0 P= 0
        ${AndIf} $1 = ${SMP_ERROR_FILE_NOT_FOUND}
            System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${APP_ID}") p .r0 ?e'
            Pop $1
        ${EndIf}
        ${If} $0 P<> 0
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
        ${If} $0 P<> 0
        ${OrIf} $1 <> ${SMP_ERROR_FILE_NOT_FOUND}
            IfSilent quit
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "smptest is running.$\r$\n$\r$\nClose every smptest window, then click Retry. Cancel leaves everything as it is." \
                /SD IDCANCEL IDRETRY retry
            quit:
            SetErrorLevel ${SMP_EXIT_RUNNING}
            Quit
        ${EndIf}
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro SMP_NOT_RUNNING_FUNCTION ""
!insertmacro SMP_NOT_RUNNING_FUNCTION "un."

Function .onInit
    SetRegView 64
    SetShellVarContext all
    Call SmpNotRunning
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    Call un.SmpNotRunning
FunctionEnd

Section "smptest"
    ; smptest may have been started while the pages were shown.
    Call SmpNotRunning
    SetOutPath "$INSTDIR"
!ifdef PROGRAM_ARM64
    ${If} ${IsNativeARM64}
        File "/oname=smptest.exe" "${PROGRAM_ARM64}"
    ${Else}
        File "/oname=smptest.exe" "${PROGRAM}"
    ${EndIf}
!else
    File "/oname=smptest.exe" "${PROGRAM}"
!endif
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
    Call un.SmpNotRunning
    Delete "$SMPROGRAMS\smptest.lnk"
    Delete "$INSTDIR\smptest.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
