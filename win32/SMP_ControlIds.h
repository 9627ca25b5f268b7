// The controls' ids in the Win32 window: fixed, so that a program driving the
// window (tests/win32) finds each control with GetDlgItem. Plain #defines, as
// a resource script reads them too. None is IDOK (1) or IDCANCEL (2): the
// dialog manager sends those for Enter and Esc, and the window ignores them.
#pragma once

#define IDC_GROUPBOX1 100
#define IDC_PROGRESSBAR1_LABEL 101
#define IDC_PROGRESSBAR1 102
#define IDC_EDIT1_LABEL 103
#define IDC_EDIT1 104
#define IDC_CLOSEBUTTON 105
#define IDC_GROUPBOX2 106
#define IDC_TRACKBAR1_LABEL 107
#define IDC_TRACKBAR1 108
#define IDC_OPERATION 110
// The items of a radio group: the group's id + 1 + the item's index.
#define IDC_OPERATION_ITEM0 111
#define IDC_MEMORYSIZE 120
#define IDC_MEMORYSIZE_ITEM0 121
#define IDC_GROUPBOX3 130
#define IDC_EDIT2_LABEL 131
#define IDC_EDIT2 132
#define IDC_CODETYPE 140
#define IDC_CODETYPE_ITEM0 141

// The window's class name and the hidden owner window's.
#define SMP_WINDOW_CLASS L"TSMP_Win32Window"
#define SMP_OWNER_CLASS L"TSMP_Win32Application"
// Posted to the window by a second copy of the program, which then ends: the
// window comes to the front (WM_APP + 2).
#define WM_SMP_ACTIVATE (0x8000 + 2)

#if defined(__cplusplus) && !defined(RC_INVOKED)
// Each control's id at its place in the form (TSMP_ControlId, core/SMP_Form.h);
// 0 for the timer, which has no window.
inline constexpr int SMP_ControlIdOf[] = {
    IDC_GROUPBOX1, IDC_PROGRESSBAR1, IDC_EDIT1,     IDC_CLOSEBUTTON, IDC_GROUPBOX2, IDC_TRACKBAR1,
    IDC_OPERATION, IDC_MEMORYSIZE,   IDC_GROUPBOX3, IDC_EDIT2,       IDC_CODETYPE,  0};
#endif
