// Drives the real smptest.exe by messages, as a user's keys and clicks and an
// accessibility client reach it: its frame, size, place and focus at first
// show, its radio items' styles and the accessible names (as the form has
// them), a run of 8 tasks with the thumb at its new place while it
// calibrates, an option that recalibrates, minimising with the
// application's window, the user's separators, a close during a calibration
// and a normal close, each ending the program with status 0. The actions
// every window must answer alike (tab order, Enter and Esc, the track bar's
// keys, clicks, text typed into Edit2) are the parity table's, run by
// tst_win32_parity. Every wait is bounded; exits non-zero on any failure.
#include "win_driver.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

UINT DpiOf(HWND window) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    const auto function = reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (function && function(window))
        return function(window);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

std::wstring AccessibleName(HWND control) {
    IAccessible* accessible = nullptr;
    const HRESULT made =
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(made) || !accessible) {
        wchar_t code[32];
        wsprintfW(code, L"%08lx", static_cast<unsigned long>(made));
        return L"(no accessible object: " + std::wstring(code) + L")";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"(no name)";
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name)
        result = std::wstring(name, SysStringLen(name));
    SysFreeString(name);
    accessible->Release();
    return result;
}

// The user's decimal and thousands separators changed for as long as it
// lives, then put back.
class TSeparators {
public:
    TSeparators(const wchar_t* decimal, const wchar_t* thousands) {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Decimal, 8);
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Thousands, 8);
        Set = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal) &&
              SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands);
    }
    ~TSeparators() {
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Decimal);
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Thousands);
    }
    TSeparators(const TSeparators&) = delete;
    TSeparators& operator=(const TSeparators&) = delete;
    bool Set = false;

private:
    wchar_t Decimal[8] = {}, Thousands[8] = {};
};

void CheckFirstShow(HWND window, DWORD thread) {
    Check(Text(window) == Caption, "window caption \"" + Narrow(Text(window)) + "\"");
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    const HWND owner = GetWindow(window, GW_OWNER);
    Check(owner && Text(owner) == Wide(TSMP_Form::Title),
          "owned by the application window \"" + Narrow(owner ? Text(owner) : L"") + "\"");

    // The frame: fixed, minimise box only; the client area 370 x 353 at 96 dpi.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) &&
              !(style & WS_MAXIMIZEBOX) && !(style & WS_THICKFRAME),
          "fixed dialog frame with a minimise box only");
    const UINT dpi = DpiOf(window);
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    Check(width == MulDiv(TSMP_Form::ClientWidth, static_cast<int>(dpi), 96) &&
              height == MulDiv(TSMP_Form::ClientHeight, static_cast<int>(dpi), 96),
          "client area " + std::to_string(width) + "x" + std::to_string(height) + " at " +
              std::to_string(dpi) + " dpi");

    // Centred on the work area of its monitor.
    RECT frame;
    GetWindowRect(window, &frame);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int horizontal = (frame.left - work.left) - (work.right - frame.right);
    const int vertical = (frame.top - work.top) - (work.bottom - frame.bottom);
    Check(horizontal >= -1 && horizontal <= 1 && vertical >= -1 && vertical <= 1,
          "centred on the work area (off by " + std::to_string(horizontal) + ", " +
              std::to_string(vertical) + ")");

    Check(Focus(thread) == GetDlgItem(window, IDC_EDIT1), "Edit1 has the focus at first show");

    // The radio items as Windows' dialog manager wants them: each group's
    // first item starts a group, its selected item is its tab stop (their
    // texts and selections are the parity table's "first shown").
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        for (int item = 0; item < spec.ItemCount; ++item) {
            const int id = SMP_ControlIdOf(spec.Id) + 1 + item;
            const HWND button = GetDlgItem(window, id);
            const LONG_PTR buttonStyle = button ? GetWindowLongPtrW(button, GWL_STYLE) : 0;
            const bool selected = item == spec.Initial;
            Check(button && (buttonStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                      ((buttonStyle & WS_GROUP) != 0) == (item == 0) &&
                      ((buttonStyle & WS_TABSTOP) != 0) == selected,
                  std::string("radio \"") + spec.Items[item] + "\"" +
                      (selected ? ", its group's tab stop" : "") +
                      (item == 0 ? ", first of its group" : ""));
        }
    }
    // Column by column: "1024K" is right of "128K", level with it.
    RECT first, fourth;
    GetWindowRect(GetDlgItem(window, IDC_MEMORYSIZE_ITEM0), &first);
    GetWindowRect(GetDlgItem(window, IDC_MEMORYSIZE_ITEM0 + 3), &fourth);
    Check(fourth.left > first.right - 1 && fourth.top == first.top,
          "Memory Size fills its two columns column by column");

    const HWND close = GetDlgItem(window, IDC_CLOSEBUTTON);
    const LONG_PTR closeStyle = GetWindowLongPtrW(close, GWL_STYLE);
    Check((closeStyle & BS_TYPEMASK) == BS_PUSHBUTTON &&
              SendMessageW(close, BM_GETIMAGE, IMAGE_ICON, 0) != 0,
          "CloseButton a plain push button with a glyph");
    Check((GetWindowLongPtrW(GetDlgItem(window, IDC_EDIT1), GWL_STYLE) & ES_READONLY) != 0 &&
              (GetWindowLongPtrW(GetDlgItem(window, IDC_EDIT2), GWL_STYLE) & ES_READONLY) == 0,
          "Edit1 read-only, Edit2 not");

    const HWND track = GetDlgItem(window, IDC_TRACKBAR1);
    Check(SendMessageW(track, TBM_GETRANGEMIN, 0, 0) == 1 &&
              SendMessageW(track, TBM_GETRANGEMAX, 0, 0) == 8 &&
              SendMessageW(track, TBM_GETPOS, 0, 0) == 1 &&
              SendMessageW(track, TBM_GETPAGESIZE, 0, 0) == 1 &&
              SendMessageW(track, TBM_GETLINESIZE, 0, 0) == 1,
          "TrackBar1 1..8 at 1, page and line size 1");
    const HWND progress = GetDlgItem(window, IDC_PROGRESSBAR1);
    const LRESULT maximum = SendMessageW(progress, PBM_GETRANGE, FALSE, 0);
    Check(maximum > 100, "ProgressBar1's range set by the calibration: 0.." +
                             std::to_string(static_cast<long long>(maximum)));

    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        if (!*spec.AccessibleName)
            continue;
        const HWND control = GetDlgItem(window, SMP_ControlIdOf(spec.Id));
        const std::string accessible = Narrow(AccessibleName(control));
        Check(accessible == spec.AccessibleName, std::string(spec.Name) + "'s accessible name \"" +
                                                     accessible + "\", wants \"" +
                                                     spec.AccessibleName + "\"");
    }
}

// The track bar's thumb rectangle as the track bar in the program has it
// (TBM_GETTHUMBRECT writes to memory of the program's own).
RECT ThumbRect(HANDLE process, HWND track) {
    RECT rect = {};
    void* remote =
        VirtualAllocEx(process, nullptr, sizeof rect, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote)
        return rect;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(remote),
                            SMTO_NORMAL, 5000, &answer))
        ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return rect;
}

// What the screen shows of a rectangle of a control's client area.
std::vector<COLORREF> Shown(HWND control, RECT rect) {
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<COLORREF> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Waits for a run change to go through: GroupBox2 passes through `through`
// (when given) and ends at `caption`, Edit1 then shows a run again.
bool WaitForRun(HWND window, const std::wstring& through, const std::wstring& caption,
                bool& sawPleaseWait) {
    const HWND groupBox2 = GetDlgItem(window, IDC_GROUPBOX2);
    const HWND edit1 = GetDlgItem(window, IDC_EDIT1);
    bool passed = through.empty();
    sawPleaseWait = false;
    return WaitFor(
        [&] {
            const std::wstring text = Text(edit1);
            if (text == PleaseWait)
                sawPleaseWait = true;
            const std::wstring now = Text(groupBox2);
            if (now == through)
                passed = true;
            return passed && sawPleaseWait && now == caption && IsRunText(text);
        },
        60);
}

} // namespace

int main() {
    CoInitialize(nullptr);
    const std::wstring program = ProgramPath();
    std::printf("program: %s\n", Narrow(program).c_str());

    {
        std::printf("-- first run: first show, 8 tasks, an option, Enter and Esc, a close\n");
        TProgram run(program);
        Check(run.Started, "started");
        const HWND window = run.Started ? run.WaitForWindow() : nullptr;
        Check(window != nullptr, "window shown with its first run calibrated within 60 s");
        if (window) {
            const DWORD thread = GetWindowThreadProcessId(window, nullptr);
            CheckFirstShow(window, thread);
            const HWND edit1 = GetDlgItem(window, IDC_EDIT1);
            const HWND edit2 = GetDlgItem(window, IDC_EDIT2);
            const HWND groupBox2 = GetDlgItem(window, IDC_GROUPBOX2);

            // Tab to the track bar (the tab order, Enter and Esc are the
            // parity table's, tst_win32_parity).
            for (const int id : {IDC_CLOSEBUTTON, IDC_TRACKBAR1}) {
                PostKey(Focus(thread), VK_TAB);
                Check(WaitFor([&] { return Focus(thread) == GetDlgItem(window, id); }, 10),
                      "Tab moves the focus to control " + std::to_string(id));
            }

            // End on the focused track bar: during the calibration the window
            // itself holds the focus, afterwards the track bar has it again.
            const HWND track = GetDlgItem(window, IDC_TRACKBAR1);
            const RECT thumbAtOne = ThumbRect(run.Process.hProcess, track);
            // Where the thumb will be at 8: as far right as it is left at 1.
            RECT trackClient;
            GetClientRect(track, &trackClient);
            RECT thumbAtEight = thumbAtOne;
            OffsetRect(&thumbAtEight, trackClient.right - thumbAtOne.right - thumbAtOne.left, 0);
            const std::vector<COLORREF> oneBefore = Shown(track, thumbAtOne);
            const std::vector<COLORREF> eightBefore = Shown(track, thumbAtEight);
            PostKey(track, VK_END);
            const bool waiting = WaitFor([&] { return Text(edit1) == PleaseWait; }, 30);
            const HWND focusWhileBusy = Focus(thread);
            Check(waiting && focusWhileBusy == window && IsWindow(track) && !IsWindowEnabled(track),
                  "during the calibration the window holds the focus, TrackBar1 disabled");
            // The thumb is at its new place, and drawn there, before the
            // calibration has ended: the place left shows no thumb any more,
            // the new one does.
            const RECT thumbWhileBusy = ThumbRect(run.Process.hProcess, track);
            const std::vector<COLORREF> oneWhileBusy = Shown(track, thumbAtOne);
            const std::vector<COLORREF> eightWhileBusy = Shown(track, thumbAtEight);
            const bool stillCalibrating = Text(edit1) == PleaseWait;
            Check(stillCalibrating && SendMessageW(track, TBM_GETPOS, 0, 0) == 8 &&
                      thumbWhileBusy.left > thumbAtOne.right &&
                      thumbWhileBusy.right <= trackClient.right,
                  "during the calibration TrackBar1 at 8, its thumb at " +
                      std::to_string(thumbWhileBusy.left) + ".." +
                      std::to_string(thumbWhileBusy.right) +
                      " (at 1: " + std::to_string(thumbAtOne.left) + ".." +
                      std::to_string(thumbAtOne.right) + ")");
            Check(!oneBefore.empty() && oneWhileBusy != oneBefore && eightWhileBusy != eightBefore,
                  "during the calibration the screen shows the thumb at 8, not at 1");
            bool sawPleaseWait = false;
            const bool eight = WaitForRun(window, L"", L"Run 8 Task(s)", sawPleaseWait);
            Check(eight && sawPleaseWait, "End on TrackBar1: \"Please wait...\", then \"" +
                                              Narrow(Text(groupBox2)) + "\" and Edit1 \"" +
                                              Narrow(Text(edit1)) + "\"");
            Check(SendMessageW(track, TBM_GETPOS, 0, 0) == 8, "TrackBar1 at 8");
            Check(WaitFor([&] { return IsWindow(track) && Focus(thread) == track; }, 5),
                  "the focus back on TrackBar1 after the run change");

            // Memory Read: the run stops, recalibrates and runs 8 tasks again.
            const HWND sine = GetDlgItem(window, IDC_OPERATION_ITEM0);
            const HWND read = GetDlgItem(window, IDC_OPERATION_ITEM0 + 1);
            PostMessageW(read, BM_CLICK, 0, 0);
            const bool again =
                WaitForRun(window, L"Run 0 Task(s)", L"Run 8 Task(s)", sawPleaseWait);
            Check(again, "Memory Read: through \"Run 0 Task(s)\" to \"" + Narrow(Text(groupBox2)) +
                             "\", Edit1 \"" + Narrow(Text(edit1)) + "\"");
            long long bytes = -1;
            const bool moving = WaitFor(
                [&] {
                    const std::wstring text = Text(edit2);
                    bytes = LeadingNumber(text);
                    return bytes > 0 && text.size() > 5 && text.substr(text.size() - 5) == L" MB/S";
                },
                10);
            Check(moving, "Edit2 \"" + Narrow(Text(edit2)) + "\"");
            Check(SendMessageW(read, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                      SendMessageW(sine, BM_GETCHECK, 0, 0) == BST_UNCHECKED &&
                      (GetWindowLongPtrW(read, GWL_STYLE) & WS_TABSTOP) &&
                      !(GetWindowLongPtrW(sine, GWL_STYLE) & WS_TABSTOP),
                  "Memory Read checked and the group's tab stop");

            // Minimised, the window goes with the application's window, whose
            // task bar button restores both.
            const HWND owner = GetWindow(window, GW_OWNER);
            PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            const bool minimised =
                WaitFor([&] { return IsIconic(owner) && !IsWindowVisible(window); }, 10);
            Check(minimised, std::string("minimised with the application's window: owner ") +
                                 (IsIconic(owner) ? "minimised" : "not minimised") + ", window " +
                                 (IsWindowVisible(window) ? "shown" : "hidden"));
            PostMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
            Check(WaitFor([&] { return !IsIconic(owner) && IsWindowVisible(window); }, 10),
                  "restored with the application's window");

            // The Close button.
            PostMessageW(GetDlgItem(window, IDC_CLOSEBUTTON), BM_CLICK, 0, 0);
            const long status = run.ExitStatus(30);
            Check(status == 0, "Close pressed: exit status " + std::to_string(status));
        }
    }

    {
        std::printf("-- second run: the user's separators, a close during a calibration\n");
        // Started with a decimal comma and an apostrophe between thousands
        // (put back once the window is up: it reads them at start).
        std::unique_ptr<TSeparators> separators = std::make_unique<TSeparators>(L",", L"'");
        Check(separators->Set, "regional settings: decimal \",\", thousands \"'\"");
        TProgram run(program);
        const HWND window = run.Started ? run.WaitForWindow() : nullptr;
        separators.reset();
        Check(window != nullptr, "window shown with its first run calibrated within 60 s");
        if (window) {
            // The sine moves no bytes: "0 = 0,0 MB/S".
            const std::wstring bytes = Text(GetDlgItem(window, IDC_EDIT2));
            Check(bytes == L"0 = 0,0 MB/S",
                  "Edit2 in the user's separators: \"" + Narrow(bytes) + "\"");
            const HWND edit1 = GetDlgItem(window, IDC_EDIT1);
            PostMessageW(GetDlgItem(window, IDC_CODETYPE_ITEM0 + 1), BM_CLICK, 0, 0);
            const bool waiting = WaitFor([&] { return Text(edit1) == PleaseWait; }, 30);
            Check(waiting, "C++ clicked: Edit1 \"" + Narrow(Text(edit1)) + "\"");
            const ULONGLONG posted = GetTickCount64();
            PostMessageW(window, WM_CLOSE, 0, 0);
            const long status = run.ExitStatus(30);
            Check(status == 0, "closed during the calibration: exit status " +
                                   std::to_string(status) + " after " +
                                   std::to_string(GetTickCount64() - posted) + " ms");
        }
    }

    CoUninitialize();
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "passed", Failures);
    return Failures ? 1 : 0;
}
