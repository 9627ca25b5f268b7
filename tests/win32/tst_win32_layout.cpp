// The Win32 window's layout at 96, 120 and 144 dpi, in this process: the
// window is made (not shown, no run started) and told its monitor's dpi
// changed, as Windows tells it when it moves to another monitor. At each dpi:
// the client area, the system's message font for that dpi on every control,
// every caption and item whole in its control, every control inside the
// client area, radio items inside their box below its caption, and no two
// controls on top of each other; every control and radio item where the form
// places it.
// Then what the controller tells the window to show, and a colour change
// passed on to the controls. Exits non-zero on any failure.
#include "SMP_ControlIds.h"
#include "SMP_Form.h"
#include "SMP_RunningMark.h"
#include "SMP_Text.h"
#include "SMP_Win32Window.h"
#include "win_check.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
std::wstring Text(HWND window) {
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

// A control's rectangle in its parent's client coordinates.
RECT Placed(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int Width(const RECT& rect) {
    return rect.right - rect.left;
}
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& rect) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld %dx%d)", rect.left, rect.top, Width(rect),
                  Height(rect));
    return text;
}

// The window's control for a control of the form.
HWND ControlOf(HWND window, TSMP_ControlId id) {
    const int control = SMP_ControlIdOf(id);
    return control ? GetDlgItem(window, control) : nullptr;
}

// The size of a control's text (its & prefix drawn as an underline) in its own font.
SIZE TextSize(HWND control, TEXTMETRICW& metrics) {
    std::wstring text = Text(control);
    const size_t prefix = text.find(L'&');
    if (prefix != std::wstring::npos)
        text.erase(prefix, 1);
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

bool IsGroupBox(HWND control) {
    wchar_t name[32] = {};
    GetClassNameW(control, name, 32);
    return lstrcmpiW(name, L"BUTTON") == 0 &&
           (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool IsRadio(HWND control) {
    wchar_t name[32] = {};
    GetClassNameW(control, name, 32);
    return lstrcmpiW(name, L"BUTTON") == 0 &&
           (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The fields' texts for rates of one to twelve digits (beyond twelve the
// controller writes a rate in its exponent form, shorter again), as the
// controller writes them.
std::vector<std::pair<std::string, std::string>> RateTexts() {
    std::vector<std::pair<std::string, std::string>> texts;
    double eights = 0;
    for (int digits = 1; digits <= 15; ++digits) {
        eights = eights * 10 + 8;
        const int32_t count = static_cast<int32_t>(std::min(eights, 2147483647.0));
        texts.emplace_back(
            TSMP_Text::IntToStr(count) + " = " +
                TSMP_Text::FloatToStrF(800.0, TSMP_Text::ffFixed, 3, 0) + "%",
            TSMP_Text::FloatToStrF(eights, TSMP_Text::ffNumber, 12, 0) + " = " +
                TSMP_Text::FloatToStrF(eights / 1048576, TSMP_Text::ffNumber, 12, 1) + " MB/S");
    }
    return texts;
}

// Whether an edit shows its whole text in the font it has now, from its
// first character, and in the message font unless that one leaves no room
// for the caret after it.
void CheckField(HWND edit, HFONT messageFont, int caret, const std::string& at) {
    const std::wstring text = Text(edit);
    RECT client;
    GetClientRect(edit, &client);
    const LRESULT margins = SendMessageW(edit, EM_GETMARGINS, 0, 0);
    const int room = client.right - LOWORD(margins) - HIWORD(margins);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    const HDC dc = GetDC(edit);
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE shown = {}, usual = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &shown);
    SelectObject(dc, messageFont);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &usual);
    SelectObject(dc, previous);
    ReleaseDC(edit, dc);
    // The first character visible: the field has not scrolled.
    const LRESULT first = SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(margins) + 1, 2));
    Check(shown.cx <= room && LOWORD(first) == 0 &&
              (font == messageFont ? usual.cx <= room : usual.cx > room - caret),
          std::string("\"").append(Narrow(text)).append("\" whole: ") + std::to_string(shown.cx) +
              " of " + std::to_string(room) + " px" +
              (font == messageFont ? "" : " in a smaller font") + at);
}

void CheckLayout(TSMP_Win32Window& view, HWND window, UINT dpi) {
    const auto scale = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    const std::string at = " at " + std::to_string(dpi) + " dpi";

    RECT client;
    GetClientRect(window, &client);
    Check(Width(client) == scale(TSMP_Form::ClientWidth) &&
              Height(client) == scale(TSMP_Form::ClientHeight),
          "client area " + Describe(client) + at);

    // Every control of the form at its place, scaled: the window's own
    // children, so a control in a group box at the box's place + its own.
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        const HWND control = ControlOf(window, spec.Id);
        if (spec.Kind == TSMP_ControlKind::Timer)
            continue;
        const TSMP_Rect form = TSMP_Form::InWindow(spec.Id);
        const RECT want = {scale(form.Left), scale(form.Top), scale(form.Left) + scale(form.Width),
                           scale(form.Top) + scale(form.Height)};
        const RECT placed = control ? Placed(control) : RECT{};
        Check(control && EqualRect(&placed, &want) != FALSE,
              std::string(spec.Name) + " " + Describe(placed) + ", the form's " + Describe(want) +
                  at);
    }

    // The system's message font for this dpi, where Windows tells it.
    using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    const auto forDpi = reinterpret_cast<TSystemParametersInfoForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        bool same = true;
        for (HWND child = GetWindow(window, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // The track bar and the progress bar show no text and keep no font.
            const int id = GetDlgCtrlID(child);
            if (id == IDC_TRACKBAR1 || id == IDC_PROGRESSBAR1)
                continue;
            LOGFONTW font = {};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof font,
                       &font);
            same = same && font.lfHeight == metrics.lfMessageFont.lfHeight &&
                   lstrcmpW(font.lfFaceName, metrics.lfMessageFont.lfFaceName) == 0;
        }
        Check(same, "every control in the message font " +
                        Narrow(metrics.lfMessageFont.lfFaceName) + " " +
                        std::to_string(metrics.lfMessageFont.lfHeight) + at);
    }

    std::vector<HWND> boxes, others;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)
            (IsGroupBox(child) ? boxes : others).push_back(child);

    for (HWND control : boxes) {
        const RECT rect = Placed(control);
        TEXTMETRICW text;
        const SIZE size = TextSize(control, text);
        // The caption starts about 8 px in at 96 dpi; as much is left after it.
        Check(Inside(rect, client) && size.cx + scale(16) <= Width(rect),
              "group box \"" + Narrow(Text(control)) + "\" " + Describe(rect) + ", caption " +
                  std::to_string(size.cx) + " px" + at);
    }
    // Each control lies in one group box or in none, clear of the box's caption.
    for (HWND control : others) {
        const RECT rect = Placed(control);
        int containing = 0;
        bool clear = true;
        for (HWND box : boxes) {
            const RECT outer = Placed(box);
            RECT overlap;
            if (!IntersectRect(&overlap, &rect, &outer))
                continue;
            TEXTMETRICW text;
            TextSize(box, text);
            if (Inside(rect, outer) && rect.top >= outer.top + text.tmHeight)
                ++containing;
            else
                clear = false;
        }
        Check(Inside(rect, client) && clear && containing <= 1,
              "control " + std::to_string(GetDlgCtrlID(control)) + " " + Describe(rect) +
                  " in the client area and in at most one box" + at);
    }
    // No two controls on top of each other.
    for (size_t i = 0; i < others.size(); ++i)
        for (size_t j = i + 1; j < others.size(); ++j) {
            RECT a = Placed(others[i]), b = Placed(others[j]), overlap;
            if (IntersectRect(&overlap, &a, &b))
                Check(false, "controls " + std::to_string(GetDlgCtrlID(others[i])) + " and " +
                                 std::to_string(GetDlgCtrlID(others[j])) + " overlap" + at);
        }

    for (HWND control : others) {
        if (!IsRadio(control))
            continue;
        const RECT rect = Placed(control);
        TEXTMETRICW text;
        const SIZE size = TextSize(control, text);
        // The round box (13 px at 96 dpi) and a gap before the text.
        const int needed = scale(13) + text.tmAveCharWidth / 2 + size.cx + scale(2);
        Check(needed <= Width(rect) && text.tmHeight <= Height(rect),
              "radio \"" + Narrow(Text(control)) + "\" " + Describe(rect) + ", needs " +
                  std::to_string(needed) + "x" + std::to_string(text.tmHeight) + at);
    }

    // Each radio item where the form's rule puts it, below a caption in its
    // box's font (that font's height here, at 96 dpi), scaled edge by edge.
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        if (spec.Kind != TSMP_ControlKind::RadioGroup)
            continue;
        TEXTMETRICW text;
        TextSize(ControlOf(window, spec.Id), text);
        const int caption = MulDiv(text.tmHeight, 96, static_cast<int>(dpi));
        for (int32_t item = 0; item < spec.ItemCount; ++item) {
            const TSMP_Rect form = TSMP_Form::ItemInWindow(spec.Id, item, caption);
            const RECT want = {scale(form.Left), scale(form.Top), scale(form.Right()),
                               scale(form.Bottom())};
            const HWND button = GetDlgItem(window, SMP_ControlIdOf(spec.Id) + 1 + item);
            const RECT placed = button ? Placed(button) : RECT{};
            Check(button && EqualRect(&placed, &want) != FALSE,
                  std::string(spec.Name) + " item " + std::to_string(item) + " " +
                      Describe(placed) + ", the form's " + Describe(want) + at);
        }
    }

    const HWND close = GetDlgItem(window, IDC_CLOSEBUTTON);
    const RECT closeRect = Placed(close);
    TEXTMETRICW closeText;
    const SIZE closeSize = TextSize(close, closeText);
    // The glyph, a gap, the text and the button's frame and margins.
    const int needed = scale(16) + scale(4) + closeSize.cx + scale(12);
    Check(needed <= Width(closeRect) && closeText.tmHeight + scale(6) <= Height(closeRect),
          "\"Close\" with its glyph " + Describe(closeRect) + ", needs " + std::to_string(needed) +
              at);

    for (const int id : {IDC_EDIT1, IDC_EDIT2}) {
        const HWND edit = GetDlgItem(window, id);
        RECT inside;
        GetClientRect(edit, &inside);
        TEXTMETRICW text;
        TextSize(edit, text);
        Check(text.tmHeight <= Height(inside),
              "edit " + std::to_string(id) + " holds a line: " + std::to_string(text.tmHeight) +
                  " of " + std::to_string(Height(inside)) + " px" + at);
    }

    const HFONT messageFont =
        reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window, IDC_GROUPBOX1), WM_GETFONT, 0, 0));
    for (const auto& [edit1, edit2] : RateTexts()) {
        view.ShowReadings(edit1, edit2);
        CheckField(GetDlgItem(window, IDC_EDIT1), messageFont, scale(2), at);
        CheckField(GetDlgItem(window, IDC_EDIT2), messageFont, scale(2), at);
    }
    view.ShowReadings("", "");
}
// The controls as made, before any run: the form's captions (GroupBox2's
// "Run 1 Task" among them), items and their selection, read-only fields and
// the labels that name the fields for assistive technology.
void CheckMade(HWND window) {
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        const HWND control = ControlOf(window, spec.Id);
        if (!control)
            continue;
        const std::string name = spec.Name;
        if (*spec.Caption)
            Check(Narrow(Text(control)) == spec.Caption,
                  name + " reads \"" + Narrow(Text(control)) + "\", the form's \"" + spec.Caption +
                      "\"");
        if (spec.Kind == TSMP_ControlKind::Edit)
            Check(((GetWindowLongPtrW(control, GWL_STYLE) & ES_READONLY) != 0) == spec.ReadOnly,
                  name + (spec.ReadOnly ? " read-only" : " editable"));
        if (*spec.AccessibleName) {
            const HWND label = GetWindow(control, GW_HWNDPREV);
            wchar_t labelClass[32] = {};
            GetClassNameW(label, labelClass, 32);
            Check(label && lstrcmpiW(labelClass, L"STATIC") == 0 &&
                      Narrow(Text(label)) == spec.AccessibleName &&
                      (GetWindowLongPtrW(label, GWL_STYLE) & WS_VISIBLE) == 0,
                  name + " named by an invisible label \"" + Narrow(Text(label)) + "\"");
        }
        for (int item = 0; item < spec.ItemCount; ++item) {
            const HWND button = GetDlgItem(window, GetDlgCtrlID(control) + 1 + item);
            const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
            Check(button && Narrow(Text(button)) == spec.Items[item] &&
                      checked == (item == spec.Initial),
                  name + " item \"" + spec.Items[item] + "\"" +
                      (item == spec.Initial ? " selected" : ""));
        }
    }
    const auto& track = TSMP_Form::Of(TSMP_ControlId::TrackBar1);
    const HWND trackBar = GetDlgItem(window, IDC_TRACKBAR1);
    Check(SendMessageW(trackBar, TBM_GETRANGEMIN, 0, 0) == track.Min &&
              SendMessageW(trackBar, TBM_GETRANGEMAX, 0, 0) == track.Max &&
              SendMessageW(trackBar, TBM_GETPOS, 0, 0) == track.Initial,
          "TrackBar1's range and position as the form has them");
    const auto& progress = TSMP_Form::Of(TSMP_ControlId::ProgressBar1);
    const HWND progressBar = GetDlgItem(window, IDC_PROGRESSBAR1);
    Check(SendMessageW(progressBar, PBM_GETRANGE, TRUE, 0) == progress.Min &&
              SendMessageW(progressBar, PBM_GETRANGE, FALSE, 0) == progress.Max &&
              SendMessageW(progressBar, PBM_GETPOS, 0, 0) == progress.Initial,
          "ProgressBar1's range and position as the form has them");
}

// A colour change reaches every control once: Windows tells top-level
// windows only, and the common controls learn it from their parent.
std::map<HWND, int> ColourChanges;

LRESULT CALLBACK CountColourChange(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR) {
    if (message == WM_SYSCOLORCHANGE)
        ++ColourChanges[control];
    return DefSubclassProc(control, message, wParam, lParam);
}

void CheckColourChange(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
        SetWindowSubclass(child, CountColourChange, 1, 0);
    }
    SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0);
    int reached = 0;
    for (HWND child : children) {
        reached += ColourChanges[child] == 1 ? 1 : 0;
        RemoveWindowSubclass(child, CountColourChange, 1);
    }
    Check(!children.empty() && reached == static_cast<int>(children.size()),
          "WM_SYSCOLORCHANGE passed on to " + std::to_string(reached) + " of " +
              std::to_string(children.size()) + " controls");
}

// What the controller tells the window to show, as the controls show it.
void CheckShown(TSMP_Win32Window& view, HWND window) {
    // A text typed into Edit2 is replaced by the next reading, even one the
    // same as the reading before.
    const HWND edit2 = GetDlgItem(window, IDC_EDIT2);
    view.ShowReadings("1 = 100%", "0 = 0.0 MB/S");
    SetWindowTextW(edit2, L"typed");
    view.ShowReadings("1 = 100%", "0 = 0.0 MB/S");
    Check(Text(edit2) == L"0 = 0.0 MB/S",
          "Edit2 typed over, then the same reading: \"" + Narrow(Text(edit2)) + "\"");
    view.ShowReadings("", "");

    // The progress bar's values pass 65535 (8 workers' passes per second).
    const HWND progress = GetDlgItem(window, IDC_PROGRESSBAR1);
    view.ShowProgress(300000, 2400000);
    PBRANGE range = {};
    SendMessageW(progress, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    Check(range.iLow == 0 && range.iHigh == 2400000 &&
              SendMessageW(progress, PBM_GETPOS, 0, 0) == 300000,
          "ProgressBar1 at 300000 of 0..2400000");

    view.ShowRunCaption("Run 3 Task(s)");
    Check(Text(GetDlgItem(window, IDC_GROUPBOX2)) == L"Run 3 Task(s)", "GroupBox2's caption");

    // A choice put back: checked, the group's tab stop, and no click of its
    // own (a click would have started a run change, which shows "Please wait...").
    const HWND track = GetDlgItem(window, IDC_TRACKBAR1);
    view.ShowChoice(TSMP_Choice::WorkerCount, 5);
    Check(SendMessageW(track, TBM_GETPOS, 0, 0) == 5, "TrackBar1 put back at 5");
    struct TPutBack {
        TSMP_Choice Choice;
        int First, Count, Index;
    };
    const TPutBack putBack[] = {{TSMP_Choice::Operation, IDC_OPERATION_ITEM0, 6, 4},
                                {TSMP_Choice::MemorySize, IDC_MEMORYSIZE_ITEM0, 6, 0},
                                {TSMP_Choice::CodeType, IDC_CODETYPE_ITEM0, 2, 1}};
    for (const TPutBack& choice : putBack) {
        view.ShowChoice(choice.Choice, choice.Index);
        bool right = true;
        for (int item = 0; item < choice.Count; ++item) {
            const HWND button = GetDlgItem(window, choice.First + item);
            const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
            const bool stop = (GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP) != 0;
            right = right && checked == (item == choice.Index) && stop == checked;
        }
        Check(right, "item " + std::to_string(choice.Index) + " of group " +
                         std::to_string(choice.First - 1) + " put back, its tab stop with it");
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    Check(Text(GetDlgItem(window, IDC_EDIT1)).empty(), "no run change from a choice put back");

    // Off in the controller's order and on again.
    view.EnableControls(false);
    bool off = true;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        const bool stays = id == IDC_EDIT1 || id == IDC_EDIT2 || id == IDC_PROGRESSBAR1 ||
                           id == IDC_GROUPBOX1 || id == IDC_GROUPBOX2 || id == IDC_GROUPBOX3 ||
                           (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0;
        off = off && (IsWindowEnabled(child) != FALSE) == stays;
    }
    Check(off, "the choices and Close disabled, the fields not");
    view.EnableControls(true);
    bool on = true;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        on = on && IsWindowEnabled(child);
    Check(on, "every control enabled again");
}
// Sent by Windows 10 1703 and later before a move to another dpi.
const UINT WM_SMP_GETDPISCALEDSIZE = 0x02E4;

// The window's answer to WM_GETDPISCALEDSIZE: its frame at that dpi around
// the form's client area at that dpi, as the system computes a frame for a
// dpi where it can (Windows 10 1607 and later, Wine).
void CheckScaledSize(HWND window, UINT dpi) {
    const std::string at = " at " + std::to_string(dpi) + " dpi";
    SIZE size = {};
    const LRESULT answered =
        SendMessageW(window, WM_SMP_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
    Check(answered == TRUE, "WM_GETDPISCALEDSIZE answered" + at);
    using TAdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<TAdjustForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjust) {
        std::printf("skipped: no AdjustWindowRectExForDpi to compare the scaled size with\n");
        return;
    }
    RECT frame = {0, 0, MulDiv(TSMP_Form::ClientWidth, static_cast<int>(dpi), 96),
                  MulDiv(TSMP_Form::ClientHeight, static_cast<int>(dpi), 96)};
    adjust(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    Check(size.cx == Width(frame) && size.cy == Height(frame),
          "WM_GETDPISCALEDSIZE " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
              ", the form's client area in its frame " + Describe(frame) + at);
}
} // namespace

int main() {
    TSMP_Win32Window view(GetModuleHandleW(nullptr));
    // This thread's window: another test's smptest.exe may have a window of
    // the same class open on the desktop at the same time.
    HWND window = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(candidate, name, 64);
            if (std::wstring(name) != SMP_WINDOW_CLASS)
                return TRUE;
            *reinterpret_cast<HWND*>(found) = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&window));
    Check(window != nullptr, "the window made");
    if (!window)
        return 1;
    CheckMade(window);
    for (const UINT dpi : {120u, 144u, 96u}) {
        // As Windows moves a window to a monitor of another dpi: it asks the
        // window's size there, suggests a rectangle of that size at the new
        // place and tells the window its dpi changed.
        CheckScaledSize(window, dpi);
        SIZE size = {};
        SendMessageW(window, WM_SMP_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
        RECT before;
        GetWindowRect(window, &before);
        const RECT suggested = {before.left + 16, before.top + 8, before.left + 16 + size.cx,
                                before.top + 8 + size.cy};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT after;
        GetWindowRect(window, &after);
        Check(after.left == suggested.left && after.top == suggested.top,
              "moved to the suggested place " + Describe(suggested) + ": " + Describe(after));
        CheckLayout(view, window, dpi);
    }
    CheckShown(view, window);
    CheckColourChange(window);
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "passed", Failures);
    return Failures ? 1 : 0;
}
