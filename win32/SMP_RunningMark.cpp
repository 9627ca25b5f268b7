#include "SMP_RunningMark.h"

#include "SMP_AppInfo.h"

// The installer and the uninstaller open the mutexes without owning them, so
// a copy started while they look is still the first.
TSMP_RunningMark::TSMP_RunningMark()
    : Local(CreateMutexW(nullptr, FALSE, LocalName())),
      Global(CreateMutexW(nullptr, FALSE, GlobalName())) {
    if (Local) {
        const DWORD taken = WaitForSingleObject(Local, 0);
        Owned = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
    }
}

TSMP_RunningMark::~TSMP_RunningMark() {
    if (Global)
        CloseHandle(Global);
    if (Local) {
        if (Owned)
            ReleaseMutex(Local);
        CloseHandle(Local);
    }
}

void TSMP_RunningMark::ActivateFirstCopy() {
    const HWND window = FindWindowW(SMP_WINDOW_CLASS, nullptr);
    if (!window)
        return;
    // This copy was just started by the user, so it may hand the foreground
    // on: the first copy takes it when it answers.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    PostMessageW(window, WM_SMP_ACTIVATE, 0, 0);
}

const wchar_t* TSMP_RunningMark::LocalName() {
    return L"" SMP_APP_ID;
}

const wchar_t* TSMP_RunningMark::GlobalName() {
    return L"Global\\" SMP_APP_ID;
}
