#include "SMP_Win32Window.h"

#include "SMP_Failure.h"

#include "SMP_Resource.h"
#include "SMP_RunningMark.h"
#include "SMP_System.h"

#include <commctrl.h>

#include <exception>
#include <new>
#include <stdexcept>

namespace {
const DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD WindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
const UINT_PTR Timer1 = 1;
// A move of the track bar, posted from its notification.
const UINT WM_SMP_TRACKBARCHANGE = WM_APP + 1;
// Sent by Windows 10 1703 and later before a move to a monitor of another
// dpi (the headers name it only for that version up).
const UINT WM_SMP_GETDPISCALEDSIZE = 0x02E4;
// The track bar's thumb length at 96 dpi.
const int ThumbLength = 20;

using C = TSMP_ControlId;
using K = TSMP_ControlKind;

int IdOf(TSMP_ControlId id) {
    return SMP_ControlIdOf(id);
}
// A radio group's item: the group's id + 1 + the item's index.
int ItemId(TSMP_ControlId group, int index) {
    return IdOf(group) + 1 + index;
}

// A field's name for assistive technology: an invisible static label right
// before it (its id - 1), from which Windows' accessibility takes the name
// of an edit, a progress bar or a track bar.
bool NamedByLabel(const TSMP_ControlSpec& spec) {
    return *spec.AccessibleName &&
           (spec.Kind == K::Edit || spec.Kind == K::ProgressBar || spec.Kind == K::TrackBar);
}
int LabelId(TSMP_ControlId id) {
    return IdOf(id) - 1;
}

// What Windows makes of a kind of control.
struct TWin32Kind {
    const wchar_t* Class;
    DWORD Style;
    DWORD ExStyle;
};

TWin32Kind Win32Kind(const TSMP_ControlSpec& spec) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Each control that takes the focus is a group of its own for the arrow
    // keys and a tab stop; a radio group's items are one group.
    const DWORD stop = child | WS_TABSTOP | WS_GROUP;
    switch (spec.Kind) {
    case K::GroupBox:
    case K::RadioGroup:
        return {L"BUTTON", child | BS_GROUPBOX | WS_GROUP, 0};
    case K::ProgressBar:
        return {PROGRESS_CLASSW, child, 0};
    case K::Edit:
        return {L"EDIT",
                stop | ES_LEFT | ES_AUTOHSCROLL | (spec.ReadOnly ? DWORD{ES_READONLY} : DWORD{0}),
                WS_EX_CLIENTEDGE};
    case K::CloseButton:
        return {L"BUTTON", stop | BS_PUSHBUTTON, 0};
    case K::TrackBar:
        return {TRACKBAR_CLASSW, stop | TBS_HORZ | TBS_BOTH | TBS_AUTOTICKS | TBS_FIXEDLENGTH, 0};
    case K::Timer:
        break;
    }
    return {nullptr, 0, 0};
}

// The control that shows each of the controller's choices.
struct TChoiceControl {
    TSMP_Choice Choice;
    TSMP_ControlId Id;
};
const TChoiceControl Choices[] = {{TSMP_Choice::WorkerCount, C::TrackBar1},
                                  {TSMP_Choice::Operation, C::Operation},
                                  {TSMP_Choice::MemorySize, C::MemorySize},
                                  {TSMP_Choice::CodeType, C::CodeType}};

TSMP_ControlId ControlOf(TSMP_Choice choice) {
    for (const TChoiceControl& control : Choices)
        if (control.Choice == choice)
            return control.Id;
    return C::TrackBar1;
}

// The radio group an item belongs to and its index there; false for any
// other control.
bool RadioItem(int id, TSMP_Choice& choice, int32_t& index) {
    for (const TChoiceControl& control : Choices) {
        const TSMP_ControlSpec& group = TSMP_Form::Of(control.Id);
        if (group.Kind == K::RadioGroup && id >= ItemId(control.Id, 0) &&
            id < ItemId(control.Id, group.ItemCount)) {
            choice = control.Choice;
            index = id - ItemId(control.Id, 0);
            return true;
        }
    }
    return false;
}

std::wstring FieldText(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), length + 1)));
    return text;
}

// Timer1 on, its ticks at its period: without coalescing where the system
// has SetCoalescableTimer (Windows 8 and later), which would otherwise let
// Windows delay them to fire with other timers; SetTimer elsewhere. Either
// way a tick comes with the system's clock interrupt at or after its time.
void StartTimer1(HWND window) {
    using TSetCoalescableTimer = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC, ULONG);
    static const auto setCoalescableTimer =
        reinterpret_cast<TSetCoalescableTimer>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetCoalescableTimer")));
    if (!setCoalescableTimer ||
        !setCoalescableTimer(window, Timer1, TSMP_Form::TimerInterval, nullptr,
                             0xFFFFFFFF)) // TIMERV_NO_COALESCING
        SetTimer(window, Timer1, TSMP_Form::TimerInterval, nullptr);
}

HICON ApplicationIcon(HINSTANCE instance) {
    const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMPTEST));
    return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}
} // namespace

TSMP_Win32Window::TSMP_Win32Window(HINSTANCE instance, TSMP_WorkerFactory newWorker)
    : Instance(instance), Application(instance, ApplicationIcon(instance)),
      Controller(*this, std::move(newWorker)) {
    // The common controls' classes the window's controls are made of.
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&classes);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ApplicationIcon(instance);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = SMP_WINDOW_CLASS;
    // Registered already by an earlier window of this process.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("The window class could not be registered");

    Window =
        CreateWindowExW(WindowExStyle, SMP_WINDOW_CLASS, TSMP_Gdi::Wide(TSMP_Form::Caption).c_str(),
                        WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, TSMP_Form::ClientWidth,
                        TSMP_Form::ClientHeight, Application.Handle(), nullptr, instance, this);
    if (!Window)
        throw std::runtime_error("The window could not be created");
    try {
        Application.Carry(Window);
        // A failure of a worker from now on: one box, owned by this window, on its thread.
        TSMP_System::SetFailureWindow(Window, Timer1);
        CreateControls();
        ApplyDpi(TSMP_Gdi::WindowDpi(Window));
        ReadSeparators();
    } catch (...) {
        // No destructor runs for a constructor that throws: the window goes
        // here, before the members its procedure reaches, and no message of
        // its end comes to this object.
        Destroy();
        throw;
    }
}

TSMP_Win32Window::~TSMP_Win32Window() {
    Destroy();
}

void TSMP_Win32Window::Destroy() noexcept {
    if (!Window)
        return;
    const HWND window = Window;
    if (IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // What WM_NCDESTROY does for a window whose procedure still reaches this object.
    TSMP_System::SetFailureWindow(nullptr, 0);
    Application.Carry(nullptr);
    Window = nullptr;
}

HWND TSMP_Win32Window::Control(TSMP_ControlId id) const {
    return Control(IdOf(id));
}

void TSMP_Win32Window::CreateControls() {
    // In the form's order, which is the tab order; every control a child of
    // the window itself, placed by LayOut.
    const auto make = [this](const wchar_t* windowClass, const std::string& text, DWORD style,
                             DWORD exStyle, int id) {
        const HWND made = CreateWindowExW(
            exStyle, windowClass, TSMP_Gdi::Wide(text).c_str(), style, 0, 0, 0, 0, Window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance, nullptr);
        if (!made)
            throw std::runtime_error("A control of the window could not be created");
        return made;
    };
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        const TWin32Kind kind = Win32Kind(spec);
        if (!kind.Class)
            continue;
        if (NamedByLabel(spec))
            make(L"STATIC", spec.AccessibleName, WS_CHILD | SS_LEFT | SS_NOPREFIX, 0,
                 LabelId(spec.Id));
        // A progress bar's or a track bar's own text names it too.
        const char* text =
            *spec.Caption || spec.Kind == K::Edit ? spec.Caption : spec.AccessibleName;
        const HWND control = make(kind.Class, text, kind.Style, kind.ExStyle, IdOf(spec.Id));
        switch (spec.Kind) {
        case K::ProgressBar:
            SendMessageW(control, PBM_SETRANGE32, static_cast<WPARAM>(spec.Min), spec.Max);
            SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(spec.Initial), 0);
            ProgressMaximum = spec.Max;
            break;
        case K::TrackBar:
            SendMessageW(control, TBM_SETRANGEMIN, FALSE, spec.Min);
            SendMessageW(control, TBM_SETRANGEMAX, FALSE, spec.Max);
            SendMessageW(control, TBM_SETPAGESIZE, 0, 1);
            SendMessageW(control, TBM_SETLINESIZE, 0, 1);
            SendMessageW(control, TBM_SETTICFREQ, 1, 0);
            SendMessageW(control, TBM_SETPOS, TRUE, spec.Initial);
            LastTrackPosition = spec.Initial;
            break;
        case K::RadioGroup:
            // Its items right after its box in tab order, one group entered
            // at the selected item.
            for (int item = 0; item < spec.ItemCount; ++item) {
                DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
                if (item == 0)
                    style |= WS_GROUP;
                if (item == spec.Initial)
                    style |= WS_TABSTOP;
                const HWND button =
                    make(L"BUTTON", spec.Items[item], style, 0, ItemId(spec.Id, item));
                if (item == spec.Initial)
                    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
            }
            break;
        default:
            break;
        }
    }
}

SIZE TSMP_Win32Window::FrameSize(UINT dpi) {
    RECT frame = {0, 0, TSMP_Gdi::Scale(TSMP_Form::ClientWidth, dpi),
                  TSMP_Gdi::Scale(TSMP_Form::ClientHeight, dpi)};
    TSMP_Gdi::AdjustFrame(frame, WindowStyle, WindowExStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void TSMP_Win32Window::ApplyDpi(UINT dpi, const RECT* suggested) {
    if (!Window)
        return;
    CurrentDpi = dpi;
    TSMP_Font font = TSMP_Gdi::MessageFont(dpi);
    for (HWND child = GetWindow(Window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    // The previous font and the fields' smaller ones are no control's any more.
    Font = std::move(font);
    MakeCloseGlyph();
    LayOut(suggested);
    for (TField& field : Fields) {
        field.Smaller.Reset();
        FitField(field, FieldText(Control(field.Id)));
    }
    InvalidateRect(Window, nullptr, TRUE);
}

void TSMP_Win32Window::LayOut(const RECT* suggested) {
    if (!Window)
        return;
    // The window: its client area at the form's size.
    const int clientWidth = Scale(TSMP_Form::ClientWidth);
    const int clientHeight = Scale(TSMP_Form::ClientHeight);
    if (suggested) {
        // Moved to a monitor of another dpi: the place and size Windows
        // suggests, which is this window's size at that dpi (answered to
        // WM_GETDPISCALEDSIZE), in one move.
        SetWindowPos(Window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE frame = FrameSize(CurrentDpi);
        SetWindowPos(Window, nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The frame the window really has (a system that draws it for another dpi
    // than the window's, such as Wine): the client area made exact by its
    // difference. Where the frame is drawn at the window's dpi nothing is off.
    RECT client, frame;
    GetClientRect(Window, &client);
    GetWindowRect(Window, &frame);
    const int wider = clientWidth - client.right;
    const int taller = clientHeight - client.bottom;
    if (wider != 0 || taller != 0)
        SetWindowPos(Window, nullptr, 0, 0, frame.right - frame.left + wider,
                     frame.bottom - frame.top + taller, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Radio items where the form's rule puts them, below a caption of the
    // box's font: its height at this dpi, at 96 dpi.
    TEXTMETRICW text = {};
    {
        const TSMP_WindowDC dc(Window);
        const TSMP_Selected selected(dc, Font.Get());
        GetTextMetricsW(dc, &text);
    }
    const int captionHeight = MulDiv(text.tmHeight, 96, static_cast<int>(CurrentDpi));
    const auto place = [this](int id, int left, int top, int width, int height) {
        SetWindowPos(Control(id), nullptr, left, top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    };
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
        if (spec.Kind == K::Timer)
            continue;
        const TSMP_Rect rect = TSMP_Form::InWindow(spec.Id);
        const int left = Scale(rect.Left), top = Scale(rect.Top);
        const int width = Scale(rect.Width), height = Scale(rect.Height);
        place(IdOf(spec.Id), left, top, width, height);
        if (NamedByLabel(spec))
            place(LabelId(spec.Id), left, top, width, height);
        if (spec.Kind != K::RadioGroup)
            continue;
        for (int item = 0; item < spec.ItemCount; ++item) {
            const TSMP_Rect at = TSMP_Form::ItemInWindow(spec.Id, item, captionHeight);
            place(ItemId(spec.Id, item), Scale(at.Left), Scale(at.Top),
                  Scale(at.Right()) - Scale(at.Left), Scale(at.Bottom()) - Scale(at.Top));
        }
    }
    SendMessageW(Control(C::TrackBar1), TBM_SETTHUMBLENGTH, Scale(ThumbLength), 0);
}

void TSMP_Win32Window::MakeCloseGlyph() {
    const HICON glyph = TSMP_Gdi::CloseGlyph(CurrentDpi);
    if (!glyph)
        return;
    SendMessageW(Control(C::CloseButton), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph));
    CloseGlyph.Reset(glyph);
}

void TSMP_Win32Window::Centre() {
    RECT frame;
    if (!Window || !GetWindowRect(Window, &frame))
        return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(Window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on another monitor of another dpi: laid out again for it.
    const UINT dpi = TSMP_Gdi::WindowDpi(Window);
    if (dpi != CurrentDpi)
        ApplyDpi(dpi);
}

void TSMP_Win32Window::ReadSeparators() {
    wchar_t decimal[16] = {}, thousands[16] = {};
    const int decimalLength =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 16);
    const int thousandsLength =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 16);
    const auto text = [](const wchar_t* value, int length) {
        // The length counts the terminating null; 0 when the value is unreadable.
        return length > 1 ? std::u16string(reinterpret_cast<const char16_t*>(value),
                                           static_cast<size_t>(length - 1))
                          : std::u16string();
    };
    Controller.SetSeparators(
        TSMP_Text::FromSettings(text(decimal, decimalLength), text(thousands, thousandsLength)));
}

int TSMP_Win32Window::Run() {
    Application.ShowButton();
    // The first run and its calibration, before the window is seen: the
    // timer's ticks in the loop below carry it on.
    Controller.FormShow();
    Application.Run();
    return 0;
}

void TSMP_Win32Window::Reveal() {
    // Closed meanwhile (from the task bar, say): nothing to show.
    if (!Window)
        return;
    Centre();
    // Minimised from the task bar meanwhile: shown when it is restored.
    Application.ShowWindowWhenRestored();
    SetFocus(Control(C::Edit1));
    Shown = true;
}

template <typename F> void TSMP_Win32Window::Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        Failed(error);
    }
}

void TSMP_Win32Window::Failed(const std::exception& error) noexcept {
    // The box's text and the box itself need memory too: no exception of
    // theirs reaches the window procedure's caller either.
    try {
        ShowFailure(TSMP_Failure::ExceptionBox(error));
    } catch (...) {
        TSMP_System::Fail(TSMP_Failure::OutOfMemory);
    }
}

LRESULT CALLBACK TSMP_Win32Window::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TSMP_Win32Window*>(
            reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->Window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TSMP_Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TSMP_Win32Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL: {
        // While the left button is held on the track bar, the thumb dragged
        // (TB_THUMBTRACK) or held on the channel (a page at each repeat), the
        // thumb follows and nothing else happens: the run changes once, at
        // the end (TB_THUMBPOSITION, TB_ENDTRACK), where the user let go. A
        // run change begun before would turn the track bar off under the
        // user's hand and leave it in the middle of its drag. Keys and the
        // wheel change the run at each step.
        const WORD code = LOWORD(wParam);
        const bool held =
            code != TB_THUMBPOSITION && code != TB_ENDTRACK && GetKeyState(VK_LBUTTON) < 0;
        if (reinterpret_cast<HWND>(lParam) == Control(C::TrackBar1) && !held)
            TrackBarMoved();
        return 0;
    }
    case WM_SMP_TRACKBARCHANGE:
        TrackBarChange();
        return 0;
    case WM_TIMER:
        if (wParam == Timer1)
            Guarded([this] { Controller.Timer1Timer(); });
        return 0;
    case WM_CLOSE: {
        // Off while a box of its own is up (the exception box): a close from
        // the task bar brings the box to the front instead, as for any window
        // a modal box has turned off; the window closes once it is answered.
        if (!IsWindowEnabled(Window)) {
            if (const HWND box = GetWindow(Window, GW_ENABLEDPOPUP))
                SetForegroundWindow(box);
            return 0;
        }
        bool close = false;
        Guarded([this, &close] { close = Controller.FormClose(); });
        if (close)
            DestroyWindow(Window);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(Window, Timer1);
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        const HWND window = Window;
        TSMP_System::SetFailureWindow(nullptr, 0);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        Window = nullptr;
        Application.Carry(nullptr);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_ACTIVATE:
        // The focus comes back to the control that had it, as in a dialog.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            FocusWhileInactive = focus && IsChild(Window, focus) ? focus : nullptr;
        } else if (FocusWhileInactive && IsWindow(FocusWhileInactive) &&
                   IsWindowEnabled(FocusWhileInactive)) {
            SetFocus(FocusWhileInactive);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // Minimised with the application's window, whose task bar button it is.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            Application.Minimise();
            return 0;
        }
        break;
    case WM_SMP_GETDPISCALEDSIZE: {
        // Before a move to a monitor of another dpi: the window's size there,
        // its client area at the form's size, so that Windows suggests the
        // rectangle it will have and the move does not resize it twice.
        *reinterpret_cast<SIZE*>(lParam) = FrameSize(static_cast<UINT>(wParam));
        return TRUE;
    }
    case WM_DPICHANGED: {
        const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
        Guarded([this, wParam, &suggested] { ApplyDpi(HIWORD(wParam), &suggested); });
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (lParam && lstrcmpiW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0)
            Guarded([this] { ReadSeparators(); });
        else if (wParam == SPI_SETNONCLIENTMETRICS)
            Guarded([this] { ApplyDpi(CurrentDpi); });
        return 0;
    case TSMP_System::FailureMessage:
        // A worker failed: its box, owned by this window, and the end.
        TSMP_System::ShowPendingFailure();
        return 0;
    case WM_SMP_ACTIVATE:
        // Another copy was started: this one comes to the front instead,
        // once it is on screen (during the first calibration it is not).
        if (Shown)
            Application.BringToFront();
        return 0;
    case WM_SYSCOLORCHANGE:
        // Only top-level windows hear of it: the common controls learn the
        // new colours from their parent.
        MakeCloseGlyph();
        for (HWND child = GetWindow(Window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SYSCOLORCHANGE, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

void TSMP_Win32Window::MoveTabStop(TSMP_Choice choice) {
    // Tab enters a radio group at its selected item.
    const TSMP_ControlId id = ControlOf(choice);
    const TSMP_ControlSpec& group = TSMP_Form::Of(id);
    for (int item = 0; item < group.ItemCount; ++item) {
        const HWND button = Control(ItemId(id, item));
        LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        if (SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
            style |= WS_TABSTOP;
        else
            style &= ~static_cast<LONG_PTR>(WS_TABSTOP);
        SetWindowLongPtrW(button, GWL_STYLE, style);
    }
}

void TSMP_Win32Window::Command(int id, int code) {
    // IDOK and IDCANCEL (Enter and Esc through the dialog manager) press nothing.
    if (id == IdOf(C::CloseButton) && code == BN_CLICKED) {
        SendMessageW(Window, WM_CLOSE, 0, 0);
        return;
    }
    TSMP_Choice group;
    int32_t index;
    if (code != BN_CLICKED || !RadioItem(id, group, index))
        return;
    if (!Restoring && index != Controller.Selected(group))
        Guarded([this, group, index] { Controller.OperationClick(group, index); });
    MoveTabStop(group);
}

void TSMP_Win32Window::TrackBarMoved() {
    // The track bar moves its thumb, and draws it, once its notification has
    // returned: the run changes after that, so the thumb never lags the run.
    if (Restoring || TrackChangePosted)
        return;
    const auto position =
        static_cast<int32_t>(SendMessageW(Control(C::TrackBar1), TBM_GETPOS, 0, 0));
    // A notification that does not move the thumb (the end of a move already
    // handed over, or a key at the end of the range) changes nothing.
    if (position != LastTrackPosition)
        TrackChangePosted = PostMessageW(Window, WM_SMP_TRACKBARCHANGE, 0, 0) != FALSE;
}

void TSMP_Win32Window::TrackBarChange() {
    TrackChangePosted = false;
    const HWND track = Control(C::TrackBar1);
    const auto position = static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0));
    if (position == LastTrackPosition)
        return;
    LastTrackPosition = position;
    UpdateWindow(track);
    Guarded([this, position] { Controller.TrackBar1Change(position); });
    // Once every change has ended the thumb shows the run that stands.
    if (!Controller.Changing() && Controller.Position() != LastTrackPosition)
        ShowChoice(TSMP_Choice::WorkerCount, Controller.Position());
}

void TSMP_Win32Window::StartTimer() {
    TimerOn = true;
    StartTimer1(Window);
}

void TSMP_Win32Window::StopTimer() {
    TimerOn = false;
    KillTimer(Window, Timer1);
}

bool TSMP_Win32Window::InDisabledControl(HWND focus) const {
    if (!focus)
        return false;
    for (const TSMP_ControlId id : TSMP_Form::DisableOrder) {
        if (focus == Control(id))
            return true;
        const int item = GetDlgCtrlID(focus) - ItemId(id, 0);
        if (item >= 0 && item < TSMP_Form::Of(id).ItemCount)
            return true;
    }
    return false;
}

void TSMP_Win32Window::ShowBusy(bool busy) {
    if (busy)
        Focus.ChangeBegins(FocusControls);
    else
        Focus.ChangeEnds(FocusControls);
}

HWND TSMP_Win32Window::TFocusControls::OwnFocused() const {
    const HWND focus = GetFocus();
    return focus && IsChild(Window.Window, focus) ? focus : nullptr;
}

HWND TSMP_Win32Window::TFocusControls::ReturnTo(HWND focus) const {
    // Any radio item: its group's selected one.
    TSMP_Choice group;
    int32_t index;
    if (!RadioItem(GetDlgCtrlID(focus), group, index))
        return focus;
    return Window.Control(ItemId(ControlOf(group), Window.Controller.Selected(group)));
}

void TSMP_Win32Window::EnableControls(bool enabled) {
    const auto enable = [this, enabled](TSMP_ControlId id) {
        EnableWindow(Control(id), enabled);
        for (int item = 0; item < TSMP_Form::Of(id).ItemCount; ++item)
            EnableWindow(Control(ItemId(id, item)), enabled);
    };
    if (enabled)
        for (const TSMP_ControlId id : TSMP_Form::EnableOrder)
            enable(id);
    else
        for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
            enable(id);
}

void TSMP_Win32Window::ShowRunCaption(const std::string& caption) {
    SetWindowTextW(Control(C::GroupBox2), TSMP_Gdi::Wide(caption).c_str());
}

void TSMP_Win32Window::ShowReadings(const std::string& edit1, const std::string& edit2) {
    ShowField(Fields[0], TSMP_Gdi::Wide(edit1));
    ShowField(Fields[1], TSMP_Gdi::Wide(edit2));
}

void TSMP_Win32Window::ShowField(TField& field, const std::wstring& text) {
    // Set only when the field holds another text (the user may have typed
    // into it): an edit repaints, and a screen reader hears it, on every
    // setting.
    const HWND edit = Control(field.Id);
    if (FieldText(edit) == text)
        return;
    FitField(field, text);
    SetWindowTextW(edit, text.c_str());
}

void TSMP_Win32Window::FitField(TField& field, const std::wstring& text) {
    // The field shows its whole text from its first character: in the
    // message font where it holds it, otherwise in the largest smaller size
    // of the same face that does (down to two thirds of the size).
    const HWND edit = Control(field.Id);
    TSMP_Font smaller = TSMP_Gdi::FittingFont(edit, Font.Get(), text, CurrentDpi);
    if (!smaller && !field.Smaller)
        return;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(smaller ? smaller.Get() : Font.Get()),
                 TRUE);
    field.Smaller = std::move(smaller);
}

void TSMP_Win32Window::ShowProgress(int32_t position, int32_t maximum) {
    const HWND progress = Control(C::ProgressBar1);
    if (maximum != ProgressMaximum) {
        SendMessageW(progress, PBM_SETRANGE32, 0, maximum);
        ProgressMaximum = maximum;
    }
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSMP_Win32Window::ShowChoice(TSMP_Choice choice, int32_t index) {
    Restoring = true;
    const TSMP_ControlId id = ControlOf(choice);
    if (choice == TSMP_Choice::WorkerCount) {
        SendMessageW(Control(id), TBM_SETPOS, TRUE, index);
        LastTrackPosition = index;
    } else {
        CheckRadioButton(Window, ItemId(id, 0), ItemId(id, TSMP_Form::Of(id).ItemCount - 1),
                         ItemId(id, index));
        MoveTabStop(choice);
    }
    Restoring = false;
}

void TSMP_Win32Window::ShowException(HWND owner, const std::string& message) {
    MessageBoxW(owner, TSMP_Gdi::Wide(message).c_str(), TSMP_Gdi::Wide(TSMP_Form::Title).c_str(),
                MB_ICONSTOP | MB_OK);
}

void TSMP_Win32Window::ShowFailure(const std::string& message) {
    // No tick under the box (its modal loop would run them, and a tick that
    // failed again would open another box on top of it); the timer goes on
    // afterwards if the run still wants it.
    KillTimer(Window, Timer1);
    MSG tick;
    while (PeekMessageW(&tick, Window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    ShowException(Window, message);
    if (TimerOn && Window)
        StartTimer1(Window);
}
