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

#if defined(__cplusplus) && !defined(RC_INVOKED)
#include "SMP_Form.h"

#include <cstddef>
#include <iterator>

// Each control of the form (TSMP_ControlId, core/SMP_Form.h) with its id, at
// its own id's place; 0 for the timer, which has no window.
struct TSMP_ControlIdEntry {
    TSMP_ControlId Id;
    int Control;
};
inline constexpr TSMP_ControlIdEntry SMP_ControlIds[] = {
    {TSMP_ControlId::GroupBox1, IDC_GROUPBOX1}, {TSMP_ControlId::ProgressBar1, IDC_PROGRESSBAR1},
    {TSMP_ControlId::Edit1, IDC_EDIT1},         {TSMP_ControlId::CloseButton, IDC_CLOSEBUTTON},
    {TSMP_ControlId::GroupBox2, IDC_GROUPBOX2}, {TSMP_ControlId::TrackBar1, IDC_TRACKBAR1},
    {TSMP_ControlId::Operation, IDC_OPERATION}, {TSMP_ControlId::MemorySize, IDC_MEMORYSIZE},
    {TSMP_ControlId::GroupBox3, IDC_GROUPBOX3}, {TSMP_ControlId::Edit2, IDC_EDIT2},
    {TSMP_ControlId::CodeType, IDC_CODETYPE},   {TSMP_ControlId::Timer1, 0}};
static_assert(std::size(SMP_ControlIds) == TSMP_Form::ControlCount);
static_assert([] {
    for (size_t i = 0; i < std::size(SMP_ControlIds); ++i)
        if (static_cast<size_t>(SMP_ControlIds[i].Id) != i)
            return false;
    return true;
}());

// The window's id of a control of the form.
constexpr int SMP_ControlIdOf(TSMP_ControlId id) {
    return SMP_ControlIds[static_cast<size_t>(id)].Control;
}
#endif
