#include "SMP_RunningMark.h"

#ifndef SMP_RUNNING_MARK
#error "SMP_RUNNING_MARK (the application's id) comes from win32/CMakeLists.txt"
#endif

// A second smptest opens the same mutexes and holds them too: the mark stays
// while any of them runs.
TSMP_RunningMark::TSMP_RunningMark()
    : Local(CreateMutexW(nullptr, FALSE, LocalName())),
      Global(CreateMutexW(nullptr, FALSE, GlobalName())) {}

TSMP_RunningMark::~TSMP_RunningMark() {
    if (Global)
        CloseHandle(Global);
    if (Local)
        CloseHandle(Local);
}

const wchar_t* TSMP_RunningMark::LocalName() {
    return SMP_RUNNING_MARK;
}

const wchar_t* TSMP_RunningMark::GlobalName() {
    return L"Global\\" SMP_RUNNING_MARK;
}
