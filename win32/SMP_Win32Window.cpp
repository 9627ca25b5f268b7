#include "SMP_Win32Window.h"

#include "SMP_ControlIds.h"
#include "SMP_Resource.h"
#include "SMP_System.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>

namespace {
// The dpi functions of Windows 10 (1607 and later), looked up at run time so
// that the program still starts on older Windows.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

template <typename T> T User32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

const TGetDpiForWindow GetDpiForWindowFunction =
    User32Function<TGetDpiForWindow>("GetDpiForWindow");
const TAdjustWindowRectExForDpi AdjustWindowRectExForDpiFunction =
    User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
const TSystemParametersInfoForDpi SystemParametersInfoForDpiFunction =
    User32Function<TSystemParametersInfoForDpi>("SystemParametersInfoForDpi");

const char* const MemoryFailure =
    "smptest: out of memory: the window could not allocate what it needed";

const DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD WindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
const UINT_PTR Timer1 = 1;
// The client area at 96 dpi.
const int ClientWidth = 370;
const int ClientHeight = 353;

std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// Every control at 96 dpi, in the window's client coordinates (a group box's
// controls at its origin + their offset in it), in creation order, which is
// the tab order. The radio groups' items are laid out in their boxes apart.
struct TControl {
    int Id;
    const wchar_t* Class;
    const wchar_t* Text;
    DWORD Style;
    int Left, Top, Width, Height;
};

const DWORD Child = WS_CHILD | WS_VISIBLE;
const DWORD GroupBox = Child | BS_GROUPBOX;
// A field's name for assistive technology: an invisible static label right
// before it, from which Windows' accessibility takes an edit's name.
const DWORD Label = WS_CHILD | SS_LEFT | SS_NOPREFIX;

const TControl Controls[] = {
    {IDC_GROUPBOX1, L"BUTTON", L"Processing Speed", GroupBox | WS_GROUP, 8, 0, 353, 49},
    {IDC_PROGRESSBAR1_LABEL, L"STATIC", L"Speed-up", Label, 16, 16, 209, 21},
    {IDC_PROGRESSBAR1, PROGRESS_CLASSW, L"Speed-up", Child, 16, 16, 209, 21},
    {IDC_EDIT1_LABEL, L"STATIC", L"Passes per second and speed-up", Label, 232, 16, 121, 21},
    {IDC_EDIT1, L"EDIT", L"",
     Child | WS_TABSTOP | WS_GROUP | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY, 232, 16, 121, 21},
    {IDC_CLOSEBUTTON, L"BUTTON", L"&Close", Child | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 232, 312,
     75, 25},
    {IDC_GROUPBOX2, L"BUTTON", L"", GroupBox | WS_GROUP, 8, 56, 353, 73},
    {IDC_TRACKBAR1_LABEL, L"STATIC", L"Number of worker threads", Label, 16, 72, 337, 45},
    {IDC_TRACKBAR1, TRACKBAR_CLASSW, L"Number of worker threads",
     Child | WS_TABSTOP | WS_GROUP | TBS_HORZ | TBS_BOTH | TBS_AUTOTICKS | TBS_FIXEDLENGTH, 16, 72,
     337, 45},
    {IDC_OPERATION, L"BUTTON", L"Operation", GroupBox | WS_GROUP, 8, 136, 169, 161},
    {IDC_MEMORYSIZE, L"BUTTON", L"Memory Size", GroupBox | WS_GROUP, 192, 192, 169, 105},
    {IDC_GROUPBOX3, L"BUTTON", L"Total Bytes Per Second", GroupBox | WS_GROUP, 192, 136, 169, 49},
    {IDC_EDIT2_LABEL, L"STATIC", L"Bytes per second", Label, 200, 152, 153, 21},
    {IDC_EDIT2, L"EDIT", L"", Child | WS_TABSTOP | WS_GROUP | ES_LEFT | ES_AUTOHSCROLL, 200, 152,
     153, 21},
    {IDC_CODETYPE, L"BUTTON", L"Code Type", GroupBox | WS_GROUP, 8, 304, 169, 41},
};

// A radio group: its box, its items and the columns they fill, column by column.
struct TRadioGroup {
    TSMP_Choice Choice;
    int Box;
    int FirstItem;
    const char* const* Items;
    int Count;
    int Columns;
    int Initial;
};

const TRadioGroup RadioGroups[] = {
    {TSMP_Choice::Operation, IDC_OPERATION, IDC_OPERATION_ITEM0, TSMP_RunController::OperationItems,
     static_cast<int>(std::size(TSMP_RunController::OperationItems)), 1,
     TSMP_RunController::InitialOperation},
    {TSMP_Choice::MemorySize, IDC_MEMORYSIZE, IDC_MEMORYSIZE_ITEM0,
     TSMP_RunController::MemorySizeItems,
     static_cast<int>(std::size(TSMP_RunController::MemorySizeItems)), 2,
     TSMP_RunController::InitialMemorySize},
    {TSMP_Choice::CodeType, IDC_CODETYPE, IDC_CODETYPE_ITEM0, TSMP_RunController::CodeTypeItems,
     static_cast<int>(std::size(TSMP_RunController::CodeTypeItems)), 2,
     TSMP_RunController::InitialCodeType},
};

const TRadioGroup* GroupOf(TSMP_Choice choice) {
    for (const TRadioGroup& group : RadioGroups)
        if (group.Choice == choice)
            return &group;
    return nullptr;
}

const TControl* ControlOf(int id) {
    for (const TControl& control : Controls)
        if (control.Id == id)
            return &control;
    return nullptr;
}
} // namespace

TSMP_Win32Window::TSMP_Win32Window(HINSTANCE instance) : Instance(instance), Controller(*this) {
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMPTEST));
    if (!icon)
        icon = LoadIconW(nullptr, IDI_APPLICATION);

    WNDCLASSEXW ownerClass = {};
    ownerClass.cbSize = sizeof ownerClass;
    ownerClass.lpfnWndProc = OwnerProc;
    ownerClass.hInstance = instance;
    ownerClass.hIcon = icon;
    ownerClass.lpszClassName = SMP_OWNER_CLASS;
    RegisterClassExW(&ownerClass);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = SMP_WINDOW_CLASS;
    if (!RegisterClassExW(&windowClass))
        throw std::runtime_error("The window class could not be registered");

    // The application's window: its title is the one the task bar shows. It
    // is visible but has no size, so only its task bar button is seen.
    Owner = CreateWindowExW(0, SMP_OWNER_CLASS, Wide(TSMP_RunController::Title).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                            0, nullptr, nullptr, instance, this);
    Window = CreateWindowExW(
        WindowExStyle, SMP_WINDOW_CLASS, Wide(TSMP_RunController::Caption).c_str(), WindowStyle,
        CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth, ClientHeight, Owner, nullptr, instance, this);
    if (!Window)
        throw std::runtime_error("The window could not be created");
    CreateControls();
    ApplyDpi(Dpi());
    ReadSeparators();
}

TSMP_Win32Window::~TSMP_Win32Window() {
    if (Window && IsWindow(Window))
        DestroyWindow(Window);
    if (Owner && IsWindow(Owner))
        DestroyWindow(Owner);
    for (TField& field : Fields)
        if (field.Smaller)
            DeleteObject(field.Smaller);
    if (Font)
        DeleteObject(Font);
    if (CloseGlyph)
        DestroyIcon(CloseGlyph);
}

void TSMP_Win32Window::CreateControls() {
    for (const TControl& control : Controls) {
        const HWND made = CreateWindowExW(
            control.Class == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, control.Class,
            control.Text, control.Style, control.Left, control.Top, control.Width, control.Height,
            Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.Id)), Instance, nullptr);
        if (!made)
            throw std::runtime_error("A control of the window could not be created");
        // A radio group's items come right after its box in tab order.
        for (const TRadioGroup& group : RadioGroups) {
            if (group.Box != control.Id)
                continue;
            for (int item = 0; item < group.Count; ++item) {
                DWORD style = Child | BS_AUTORADIOBUTTON;
                if (item == 0)
                    style |= WS_GROUP;
                if (item == group.Initial)
                    style |= WS_TABSTOP;
                const HWND button = CreateWindowExW(
                    0, L"BUTTON", Wide(group.Items[item]).c_str(), style, 0, 0, 0, 0, Window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(group.FirstItem + item)), Instance,
                    nullptr);
                if (!button)
                    throw std::runtime_error("A control of the window could not be created");
                if (item == group.Initial)
                    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
            }
        }
    }
    ShowRunCaption(TSMP_RunController::RunCaption(TSMP_RunController::InitialPosition));

    const HWND progress = Control(IDC_PROGRESSBAR1);
    SendMessageW(progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(progress, PBM_SETPOS, 100, 0);
    ProgressMaximum = 100;

    const HWND track = Control(IDC_TRACKBAR1);
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, 1);
    SendMessageW(track, TBM_SETRANGEMAX, FALSE, TSMP_RunController::MaxTasks);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 1);
    SendMessageW(track, TBM_SETLINESIZE, 0, 1);
    SendMessageW(track, TBM_SETTICFREQ, 1, 0);
    SendMessageW(track, TBM_SETPOS, TRUE, TSMP_RunController::InitialPosition);
}

UINT TSMP_Win32Window::Dpi() const {
    if (GetDpiForWindowFunction) {
        const UINT dpi = GetDpiForWindowFunction(Window);
        if (dpi > 0)
            return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void TSMP_Win32Window::ApplyDpi(UINT dpi) {
    CurrentDpi = dpi;

    // The system's message font, at this dpi.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    bool found = false;
    if (SystemParametersInfoForDpiFunction)
        found = SystemParametersInfoForDpiFunction(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                   &metrics, 0, dpi) != FALSE;
    if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        found = true;
        // In the system's dpi: scaled to the window's.
        const HDC screen = GetDC(nullptr);
        const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        if (systemDpi > 0)
            metrics.lfMessageFont.lfHeight =
                MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
    }
    HFONT font = found ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND child = GetWindow(Window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (Font)
        DeleteObject(Font);
    Font = font;

    MakeCloseGlyph();
    LayOut();
    // The fields' smaller fonts were of the previous font.
    for (TField& field : Fields) {
        if (field.Smaller)
            DeleteObject(field.Smaller);
        field.Smaller = nullptr;
        FitField(field);
    }
    InvalidateRect(Window, nullptr, TRUE);
}

void TSMP_Win32Window::LayOut() {
    // The window: a client area of ClientWidth x ClientHeight at 96 dpi.
    RECT frame = {0, 0, Scale(ClientWidth), Scale(ClientHeight)};
    if (AdjustWindowRectExForDpiFunction)
        AdjustWindowRectExForDpiFunction(&frame, WindowStyle, FALSE, WindowExStyle, CurrentDpi);
    else
        AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    SetWindowPos(Window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame the window really has (the system may draw it for another
    // dpi than the window's): the client area made exact by its difference.
    RECT client;
    GetClientRect(Window, &client);
    const int wider = Scale(ClientWidth) - client.right;
    const int taller = Scale(ClientHeight) - client.bottom;
    if (wider != 0 || taller != 0)
        SetWindowPos(Window, nullptr, 0, 0, frame.right - frame.left + wider,
                     frame.bottom - frame.top + taller, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    for (const TControl& control : Controls)
        SetWindowPos(Control(control.Id), nullptr, Scale(control.Left), Scale(control.Top),
                     Scale(control.Width), Scale(control.Height),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    SendMessageW(Control(IDC_TRACKBAR1), TBM_SETTHUMBLENGTH, Scale(20), 0);

    // Radio items share their box's height below its caption evenly, column
    // by column, in the box's font.
    TEXTMETRICW text = {};
    const HDC dc = GetDC(Window);
    const HGDIOBJ previous = SelectObject(dc, Font);
    GetTextMetricsW(dc, &text);
    SelectObject(dc, previous);
    ReleaseDC(Window, dc);
    for (const TRadioGroup& group : RadioGroups) {
        const TControl& box = *ControlOf(group.Box);
        const int left = Scale(box.Left), top = Scale(box.Top);
        const int width = Scale(box.Width), height = Scale(box.Height);
        const int perColumn = (group.Count + group.Columns - 1) / group.Columns;
        const int columnWidth = (width - Scale(10)) / group.Columns;
        const int space = height - text.tmHeight - Scale(5);
        const int itemHeight = space / perColumn;
        const int topMargin = text.tmHeight + 1 + (space % perColumn) / 2;
        for (int item = 0; item < group.Count; ++item)
            SetWindowPos(Control(group.FirstItem + item), nullptr,
                         left + Scale(8) + (item / perColumn) * columnWidth,
                         top + topMargin + (item % perColumn) * itemHeight, columnWidth - Scale(6),
                         itemHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

void TSMP_Win32Window::MakeCloseGlyph() {
    // A cross of 16 x 16 at 96 dpi in the buttons' text colour, drawn here so
    // it is sharp at every dpi.
    const int size = Scale(16);
    const int margin = Scale(4);
    const int thickness = std::max(2, Scale(2));
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP colour = CreateCompatibleBitmap(screen, size, size);
    const HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
    const auto cross = [&](COLORREF ink) {
        const HPEN pen = CreatePen(PS_SOLID, thickness, ink);
        const HGDIOBJ previous = SelectObject(dc, pen);
        MoveToEx(dc, margin, margin, nullptr);
        LineTo(dc, size - margin, size - margin);
        MoveToEx(dc, size - margin - 1, margin, nullptr);
        LineTo(dc, margin - 1, size - margin);
        SelectObject(dc, previous);
        DeleteObject(pen);
    };
    // The mask: white where the button shows through.
    HGDIOBJ previous = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, WHITENESS);
    cross(RGB(0, 0, 0));
    SelectObject(dc, colour);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    cross(GetSysColor(COLOR_BTNTEXT));
    SelectObject(dc, previous);
    DeleteDC(dc);

    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    const HICON glyph = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    if (!glyph)
        return;
    SendMessageW(Control(IDC_CLOSEBUTTON), BM_SETIMAGE, IMAGE_ICON,
                 reinterpret_cast<LPARAM>(glyph));
    if (CloseGlyph)
        DestroyIcon(CloseGlyph);
    CloseGlyph = glyph;
}

void TSMP_Win32Window::Centre() {
    RECT frame;
    GetWindowRect(Window, &frame);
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
    const UINT dpi = Dpi();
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
    ShowWindow(Owner, SW_SHOWNOACTIVATE);
    // The first run and its calibration, before the window is seen.
    Controller.FormShow();

    MSG message;
    const bool quitting = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    const bool closing = PeekMessageW(&message, Window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE);
    if (IsWindow(Window) && !quitting && !closing) {
        Centre();
        // Minimised from the task bar meanwhile: shown when it is restored.
        if (IsIconic(Owner)) {
            HiddenWithOwner = true;
        } else {
            ShowWindow(Window, SW_SHOW);
            UpdateWindow(Window);
        }
        SetFocus(Control(IDC_EDIT1));
    }
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsWindow(Window) || !IsDialogMessageW(Window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

template <typename F> void TSMP_Win32Window::Guarded(F&& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        TSMP_System::Fail(MemoryFailure);
    } catch (const std::exception& error) {
        ShowFailure(TSMP_RunController::ExceptionText(error.what()));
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
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == Control(IDC_TRACKBAR1))
            TrackBarScroll(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == Timer1)
            Guarded([this] { Controller.Timer1Timer(); });
        return 0;
    case WM_CLOSE: {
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
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        Window = nullptr;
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
        if ((wParam & 0xFFF0) == SC_MINIMIZE && Owner) {
            ShowWindow(Owner, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ApplyDpi(HIWORD(wParam));
        SetWindowPos(Window, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (lParam && lstrcmpiW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0)
            ReadSeparators();
        else if (wParam == SPI_SETNONCLIENTMETRICS)
            ApplyDpi(CurrentDpi);
        return 0;
    case WM_SYSCOLORCHANGE:
        MakeCloseGlyph();
        break;
    default:
        break;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

LRESULT CALLBACK TSMP_Win32Window::OwnerProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TSMP_Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_SIZE:
        // The window is minimised and restored with the application's window,
        // whose task bar button it is.
        if (self && self->Window && wParam == SIZE_MINIMIZED && IsWindowVisible(self->Window)) {
            self->HiddenWithOwner = true;
            ShowWindow(self->Window, SW_HIDE);
        } else if (self && self->Window && wParam == SIZE_RESTORED && self->HiddenWithOwner) {
            self->HiddenWithOwner = false;
            ShowWindow(self->Window, SW_SHOW);
            SetActiveWindow(self->Window);
        }
        break;
    case WM_SETFOCUS:
        // Activated from its task bar button: the window takes over.
        if (self && self->Window && IsWindowVisible(self->Window) &&
            IsWindowEnabled(self->Window)) {
            SetActiveWindow(self->Window);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closed from the task bar: the window closes the usual way.
        if (self && self->Window)
            SendMessageW(self->Window, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool TSMP_Win32Window::RadioItem(int id, TSMP_Choice& group, int32_t& index) {
    for (const TRadioGroup& radio : RadioGroups)
        if (id >= radio.FirstItem && id < radio.FirstItem + radio.Count) {
            group = radio.Choice;
            index = id - radio.FirstItem;
            return true;
        }
    return false;
}

int TSMP_Win32Window::FirstItem(TSMP_Choice group) {
    const TRadioGroup* radio = GroupOf(group);
    return radio ? radio->FirstItem : 0;
}

void TSMP_Win32Window::MoveTabStop(TSMP_Choice choice) {
    // Tab enters a radio group at its selected item.
    const TRadioGroup* group = GroupOf(choice);
    if (!group)
        return;
    for (int item = 0; item < group->Count; ++item) {
        const HWND button = Control(group->FirstItem + item);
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
    if (id == IDC_CLOSEBUTTON && code == BN_CLICKED) {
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

void TSMP_Win32Window::TrackBarScroll(int) {
    if (Restoring)
        return;
    const HWND track = Control(IDC_TRACKBAR1);
    const auto position = static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0));
    // A notification that does not move the thumb (the end of a move already
    // handed over, or a key at the end of the range) changes nothing.
    if (position == LastTrackPosition)
        return;
    LastTrackPosition = position;
    Guarded([this, position] { Controller.TrackBar1Change(position); });
    // Once every change has ended the thumb shows the run that stands.
    if (!Controller.Changing() && Controller.Position() != LastTrackPosition)
        ShowChoice(TSMP_Choice::WorkerCount, Controller.Position());
}

void TSMP_Win32Window::StartTimer() {
    SetTimer(Window, Timer1, TSMP_RunController::TimerInterval, nullptr);
}

void TSMP_Win32Window::StopTimer() {
    KillTimer(Window, Timer1);
}

bool TSMP_Win32Window::WaitForEvents() {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Nothing posted: sleep until something comes (a tick at the latest).
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return true; // a sent message, handled by the peek
    }
    do {
        if (message.message == WM_QUIT) {
            // For the message loop that waits further out.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (!Window || !IsDialogMessageW(Window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    return true;
}

bool TSMP_Win32Window::InDisabledControl(HWND focus) const {
    if (!focus)
        return false;
    static const int Disabled[] = {IDC_TRACKBAR1, IDC_CLOSEBUTTON};
    for (const int id : Disabled)
        if (focus == Control(id))
            return true;
    TSMP_Choice group;
    int32_t index;
    return RadioItem(GetDlgCtrlID(focus), group, index);
}

void TSMP_Win32Window::ShowBusy(bool busy) {
    if (busy) {
        // Disabling the control that has the keyboard focus would leave the
        // focus on a control that takes no keys: the window itself holds it
        // while the controls are disabled.
        FocusBeforeChange = GetFocus();
        if (FocusBeforeChange && !IsChild(Window, FocusBeforeChange))
            FocusBeforeChange = nullptr;
        if (InDisabledControl(FocusBeforeChange))
            SetFocus(Window);
        FocusAfterDisabling = GetFocus();
        return;
    }
    // From within a radio group the focus returns to its selected item (put
    // back if the change failed), where the arrow key that selected it moves
    // it anyway.
    TSMP_Choice group;
    int32_t index;
    if (FocusBeforeChange && RadioItem(GetDlgCtrlID(FocusBeforeChange), group, index))
        FocusBeforeChange = Control(FirstItem(group) + Controller.Selected(group));
    // Back where it was, unless the user has put it somewhere else meanwhile.
    if (FocusBeforeChange && IsWindow(FocusBeforeChange) && GetFocus() == FocusAfterDisabling)
        SetFocus(FocusBeforeChange);
    FocusBeforeChange = nullptr;
    FocusAfterDisabling = nullptr;
}

void TSMP_Win32Window::EnableControls(bool enabled) {
    const auto enable = [this, enabled](TSMP_Choice choice) {
        if (choice == TSMP_Choice::WorkerCount) {
            EnableWindow(Control(IDC_TRACKBAR1), enabled);
            return;
        }
        const TRadioGroup& group = *GroupOf(choice);
        EnableWindow(Control(group.Box), enabled);
        for (int item = 0; item < group.Count; ++item)
            EnableWindow(Control(group.FirstItem + item), enabled);
    };
    if (!enabled) {
        enable(TSMP_Choice::WorkerCount);
        EnableWindow(Control(IDC_CLOSEBUTTON), FALSE);
        enable(TSMP_Choice::CodeType);
        enable(TSMP_Choice::Operation);
        enable(TSMP_Choice::MemorySize);
    } else {
        enable(TSMP_Choice::Operation);
        enable(TSMP_Choice::MemorySize);
        enable(TSMP_Choice::CodeType);
        enable(TSMP_Choice::WorkerCount);
        EnableWindow(Control(IDC_CLOSEBUTTON), TRUE);
    }
}

void TSMP_Win32Window::ShowRunCaption(const std::string& caption) {
    SetWindowTextW(Control(IDC_GROUPBOX2), Wide(caption).c_str());
}

void TSMP_Win32Window::ShowReadings(const std::string& edit1, const std::string& edit2) {
    ShowField(Fields[0], Wide(edit1));
    ShowField(Fields[1], Wide(edit2));
}

void TSMP_Win32Window::ShowField(TField& field, std::wstring text) {
    // Set only when changed: an edit repaints (and a screen reader hears it)
    // on every setting.
    if (text == field.Text)
        return;
    field.Text = std::move(text);
    FitField(field);
    SetWindowTextW(Control(field.Id), field.Text.c_str());
}

void TSMP_Win32Window::FitField(TField& field) {
    // The field shows its whole text from its first character: in the
    // message font where it holds it, otherwise in the largest smaller size
    // of the same face that does (down to two thirds of the size).
    const HWND edit = Control(field.Id);
    RECT client;
    GetClientRect(edit, &client);
    const LRESULT margins = SendMessageW(edit, EM_GETMARGINS, 0, 0);
    // The margins and a caret's width.
    const int room = client.right - LOWORD(margins) - HIWORD(margins) - Scale(2);
    LOGFONTW base = {};
    GetObjectW(Font, sizeof base, &base);
    const int full = std::abs(base.lfHeight);
    const HDC dc = GetDC(edit);
    const HGDIOBJ previous = GetCurrentObject(dc, OBJ_FONT);
    HFONT chosen = nullptr;
    for (int height = full; height > 0; --height) {
        LOGFONTW smaller = base;
        smaller.lfHeight = base.lfHeight < 0 ? -height : height;
        smaller.lfWidth = 0;
        const HFONT font = height == full ? Font : CreateFontIndirectW(&smaller);
        if (!font)
            break;
        SelectObject(dc, font);
        SIZE size = {};
        GetTextExtentPoint32W(dc, field.Text.c_str(), static_cast<int>(field.Text.size()), &size);
        SelectObject(dc, previous);
        if (size.cx <= room || height * 3 <= full * 2) {
            chosen = font == Font ? nullptr : font;
            break;
        }
        if (font != Font)
            DeleteObject(font);
    }
    ReleaseDC(edit, dc);
    if (!chosen && !field.Smaller)
        return;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(chosen ? chosen : Font), TRUE);
    if (field.Smaller)
        DeleteObject(field.Smaller);
    field.Smaller = chosen;
}

void TSMP_Win32Window::ShowProgress(int32_t position, int32_t maximum) {
    const HWND progress = Control(IDC_PROGRESSBAR1);
    if (maximum != ProgressMaximum) {
        SendMessageW(progress, PBM_SETRANGE32, 0, maximum);
        ProgressMaximum = maximum;
    }
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TSMP_Win32Window::ShowChoice(TSMP_Choice choice, int32_t index) {
    Restoring = true;
    if (choice == TSMP_Choice::WorkerCount) {
        SendMessageW(Control(IDC_TRACKBAR1), TBM_SETPOS, TRUE, index);
        LastTrackPosition = index;
    } else if (const TRadioGroup* group = GroupOf(choice)) {
        CheckRadioButton(Window, group->FirstItem, group->FirstItem + group->Count - 1,
                         group->FirstItem + index);
        MoveTabStop(choice);
    }
    Restoring = false;
}

void TSMP_Win32Window::ShowException(HWND owner, const std::string& message) {
    MessageBoxW(owner, Wide(message).c_str(), Wide(TSMP_RunController::Title).c_str(),
                MB_ICONSTOP | MB_OK);
}

void TSMP_Win32Window::ShowFailure(const std::string& message) {
    ShowException(Window, message);
}

void TSMP_Win32Window::CloseWindow() {
    PostMessageW(Window, WM_CLOSE, 0, 0);
}
