// The mark a running smptest leaves for its installer and uninstaller: two
// named mutexes, held from the start of the program to its end, that they
// open to find out whether smptest is running before they touch a file.
//
// The names are the application's id (SMP_APP_ID, SMP_AppInfo.h): one in
// the session's own namespace, and one in the global namespace, which an
// installer started from another session (or elevated) sees as well.
//
// The session's mutex is also what keeps one copy at a time: the first copy
// owns it for its whole life; a copy started after it finds it owned by
// another and ends, having brought the first copy's window to the front. A
// named mutex lives only as long as a process holds it, and one whose owner
// ended without letting it go (a crash) is abandoned and taken by the next
// copy: no mark outlives the copies that made it.
#pragma once

#include <windows.h>

// How a second copy finds the first copy's window and hands over to it: the
// window's class name, and the message it posts the window before it ends;
// the window comes to the front. WM_APP + 1 is the window's own (a track bar
// move).
inline constexpr const wchar_t* SMP_WINDOW_CLASS = L"TSMP_Win32Window";
inline constexpr UINT WM_SMP_ACTIVATE = WM_APP + 2;

class TSMP_RunningMark {
public:
    TSMP_RunningMark();
    ~TSMP_RunningMark();
    TSMP_RunningMark(const TSMP_RunningMark&) = delete;
    TSMP_RunningMark& operator=(const TSMP_RunningMark&) = delete;

    // False when another copy of the program runs in this session.
    bool FirstCopy() const { return Owned || !Local; }
    // That copy's window to the front (restored if it is minimised); nothing
    // while it has none on screen yet (its first calibration).
    static void ActivateFirstCopy();

    // The mutex names: "<id>" and "Global\<id>".
    static const wchar_t* LocalName();
    static const wchar_t* GlobalName();

private:
    // Either may be null: a mark that cannot be made does not stop the program.
    HANDLE Local;
    HANDLE Global;
    // The session's mutex owned by this copy's main thread.
    bool Owned = false;
};
