// The application's own window, which carries the application's title on the
// task bar, and the message loop. The test window is owned by it: it is
// minimised, restored and closed from the task bar with it.
#pragma once

#include <windows.h>

class TSMP_Win32Application {
public:
    // The class of the hidden owner window.
    static constexpr const wchar_t* OwnerClass = L"TSMP_Win32Application";

    TSMP_Win32Application(HINSTANCE instance, HICON icon);
    ~TSMP_Win32Application();
    TSMP_Win32Application(const TSMP_Win32Application&) = delete;
    TSMP_Win32Application& operator=(const TSMP_Win32Application&) = delete;

    HWND Handle() const { return FHandle; }
    // The window it carries; null once that window is gone.
    void Carry(HWND window) { Window = window; }
    // Its task bar button, shown before the window is.
    void ShowButton() { ShowWindow(FHandle, SW_SHOWNOACTIVATE); }
    void Minimise() { ShowWindow(FHandle, SW_MINIMIZE); }
    // The window shown, or, while the application is minimised, shown once
    // it is restored.
    void ShowWindowWhenRestored();
    // The window restored if the application is minimised, and brought to
    // the front, as far as Windows lets this process take the foreground.
    void BringToFront();

    // Runs the message loop until the quit message.
    void Run();

private:
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Dispatch(MSG& message);

    // The hidden owner window, whose button the task bar shows.
    HWND FHandle = nullptr;
    HWND Window = nullptr;
    // The window hidden while the application is minimised.
    bool HiddenWithOwner = false;
};
