// What the programs that drive the real smptest.exe share: the program
// started and waited for, the texts of its controls read across processes,
// bounded waits, the keyboard focus on its thread and keys posted as the
// keyboard sends them.
#pragma once

#include "SMP_ControlIds.h"
#include "SMP_Form.h"
#include "SMP_RunningMark.h"
#include "win_check.h"

#include <windows.h>

#include <cwctype>
#include <functional>
#include <string>

// A window's text across processes (WM_GETTEXT is marshalled by the system).
inline std::wstring Text(HWND window) {
    wchar_t buffer[256] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                             5000, &length))
        return L"(no answer)";
    return std::wstring(buffer, length < 256 ? length : 255);
}

// Waits until `done` holds, checking every 20 ms, for at most `seconds`.
inline bool WaitFor(const std::function<bool()>& done, double seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(20);
    }
    return true;
}

// The leading number of a text, its grouping separators skipped; -1 when it
// starts with no digit.
inline long long LeadingNumber(const std::wstring& text) {
    long long value = -1;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            value = (value < 0 ? 0 : value * 10) + (c - L'0');
        else if (c == L' ' || c == L'=')
            break;
        else if (value < 0)
            return -1;
    }
    return value;
}

// Edit1 of a run: "N = P%" with N > 0 and P a number.
inline bool IsRunText(const std::wstring& text) {
    const size_t equals = text.find(L" = ");
    return LeadingNumber(text) > 0 && equals != std::wstring::npos && text.size() > equals + 4 &&
           text.back() == L'%' && std::iswdigit(text[equals + 3]);
}

inline const std::wstring Caption = Wide(TSMP_Form::Caption);
inline const wchar_t* const PleaseWait = L"Please wait...";

class TProgram {
public:
    explicit TProgram(const std::wstring& path) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + path + L"\"";
        Started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &Process) != FALSE;
    }
    ~TProgram() {
        if (!Started)
            return;
        // Ended before the next copy starts: one that found this one's mark
        // would end at once (one copy at a time).
        if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(Process.hProcess, 99);
            WaitForSingleObject(Process.hProcess, 30000);
        }
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }

    // The program's window once it is shown with its first run calibrated.
    HWND WaitForWindow() {
        HWND found = nullptr;
        WaitFor(
            [&] {
                found = nullptr;
                for (HWND window = FindWindowW(nullptr, Caption.c_str()); window;
                     window = FindWindowExW(nullptr, window, nullptr, Caption.c_str())) {
                    DWORD process = 0;
                    GetWindowThreadProcessId(window, &process);
                    if (process == Process.dwProcessId)
                        found = window;
                }
                if (!found || !IsWindowVisible(found))
                    return false;
                const HWND edit1 = GetDlgItem(found, IDC_EDIT1);
                return edit1 && IsRunText(Text(edit1));
            },
            60);
        return found && IsWindowVisible(found) ? found : nullptr;
    }

    // The exit status once the process has ended within `seconds`; -1 if it
    // has not.
    long ExitStatus(double seconds) {
        if (WaitForSingleObject(Process.hProcess, static_cast<DWORD>(seconds * 1000)) !=
            WAIT_OBJECT_0)
            return -1;
        DWORD status = 0;
        GetExitCodeProcess(Process.hProcess, &status);
        return static_cast<long>(status);
    }

    bool Started = false;
    PROCESS_INFORMATION Process = {};
};

// The control with the keyboard focus on the program's window thread.
inline HWND Focus(DWORD thread) {
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    return GetGUIThreadInfo(thread, &gui) ? gui.hwndFocus : nullptr;
}

// Posts a key to a control as the keyboard would, through the program's message loop.
inline void PostKey(HWND control, WPARAM key) {
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// The program, at SMPTEST_RELATIVE from the driver's own folder.
inline std::wstring ProgramPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + SMPTEST_RELATIVE;
}
