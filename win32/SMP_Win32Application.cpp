#include "SMP_Win32Application.h"

#include "SMP_Form.h"
#include "SMP_Win32Gdi.h"

TSMP_Win32Application::TSMP_Win32Application(HINSTANCE instance, HICON icon) {
    WNDCLASSEXW ownerClass = {};
    ownerClass.cbSize = sizeof ownerClass;
    ownerClass.lpfnWndProc = OwnerProc;
    ownerClass.hInstance = instance;
    ownerClass.hIcon = icon;
    ownerClass.lpszClassName = OwnerClass;
    RegisterClassExW(&ownerClass);
    // Visible but of no size, so that only its task bar button is seen.
    FHandle = CreateWindowExW(0, OwnerClass, TSMP_Gdi::Wide(TSMP_Form::Title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                              0, 0, nullptr, nullptr, instance, this);
}

TSMP_Win32Application::~TSMP_Win32Application() {
    if (FHandle && IsWindow(FHandle))
        DestroyWindow(FHandle);
}

void TSMP_Win32Application::ShowWindowWhenRestored() {
    if (IsIconic(FHandle)) {
        HiddenWithOwner = true;
        return;
    }
    ShowWindow(Window, SW_SHOW);
    UpdateWindow(Window);
}

void TSMP_Win32Application::BringToFront() {
    if (!Window)
        return;
    // Restoring the application's window shows the window (WM_SIZE below).
    if (IsIconic(FHandle))
        ShowWindow(FHandle, SW_RESTORE);
    SetForegroundWindow(Window);
}

void TSMP_Win32Application::Dispatch(MSG& message) {
    // The dialog manager moves the focus with Tab and the arrow keys.
    if (!Window || !IsWindow(Window) || !IsDialogMessageW(Window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TSMP_Win32Application::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
}

LRESULT CALLBACK TSMP_Win32Application::OwnerProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TSMP_Win32Application*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const HWND carried = self ? self->Window : nullptr;
    switch (message) {
    case WM_SIZE:
        // The window is minimised and restored with the application's window,
        // whose task bar button it is.
        if (carried && wParam == SIZE_MINIMIZED && IsWindowVisible(carried)) {
            self->HiddenWithOwner = true;
            ShowWindow(carried, SW_HIDE);
        } else if (carried && wParam == SIZE_RESTORED && self->HiddenWithOwner) {
            self->HiddenWithOwner = false;
            ShowWindow(carried, SW_SHOW);
            SetActiveWindow(carried);
        }
        break;
    case WM_SETFOCUS:
        // Activated from its task bar button: the window takes over.
        if (carried && IsWindowVisible(carried) && IsWindowEnabled(carried)) {
            SetActiveWindow(carried);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closed from the task bar: the window closes the usual way.
        if (carried)
            SendMessageW(carried, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
