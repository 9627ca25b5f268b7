// A worker that cannot allocate its buffer or its histogram ends its process
// the Windows way: a message box with the application title, a stop icon and
// the line naming what ran out, the same line on stderr, and, once the user
// has read it, exit status 1. When several workers fail at the same moment,
// only the first says so: one box, one line. With the program's window the
// box is the window's, owned by it and shown by its thread: in the first
// calibration, before the window is shown, and when a run change is waiting
// for the failing worker to end (the window's thread must not wait for a
// worker that waits for it). Runs worker_oom_child.exe (workers alone) and
// win_window_oom_child.exe (the window), finds the box, reads it, presses OK.
//
//   win_worker_oom path\to\worker_oom_child.exe path\to\win_window_oom_child.exe
#include "SMP_ControlIds.h"
#include "SMP_RunningMark.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {
struct TFind {
    DWORD Process;
    HWND Box = nullptr;
    int Boxes = 0;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    auto* find = reinterpret_cast<TFind*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    wchar_t title[128] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 128);
    if (process == find->Process && std::wstring(className) == L"#32770" &&
        std::wstring(title) == L"Symetrical Multi-Processor Test" && IsWindowVisible(window)) {
        find->Box = window;
        ++find->Boxes;
    }
    return TRUE;
}

bool OfClass(HWND window, const wchar_t* name) {
    wchar_t className[64] = {};
    return window && GetClassNameW(window, className, 64) && std::wstring(className) == name;
}

// The child's window once its first run is shown, or null.
HWND ShownWindow(DWORD process, HANDLE handle) {
    for (int turn = 0; turn < 600; ++turn) {
        for (HWND window = FindWindowW(SMP_WINDOW_CLASS, nullptr); window;
             window = FindWindowExW(nullptr, window, SMP_WINDOW_CLASS, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process && IsWindowVisible(window))
                return window;
        }
        if (WaitForSingleObject(handle, 100) == WAIT_OBJECT_0)
            break;
    }
    return nullptr;
}

// Waits up to a minute for `done`, every 50 ms; false once the child has ended.
bool Until(HANDLE child, const std::function<bool()>& done) {
    for (int turn = 0; turn < 1200; ++turn) {
        if (done())
            return true;
        if (WaitForSingleObject(child, 50) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}

struct TCase {
    const wchar_t* What;
    std::wstring Arguments;
    std::wstring Expected;
    // The box owned by the program's window (or by none: workers alone).
    bool OwnedByWindow;
    // What the driver does before the box comes; false when it failed.
    std::function<bool(const PROCESS_INFORMATION&)> Before;
    // Instead of OK, the child made to fail again on the box's thread: it
    // must end at once, with nothing more on stderr.
    bool FailAgain = false;
};

int Check(const std::wstring& child, const TCase& test) {
    const wchar_t* what = test.What;
    const std::wstring& expected = test.Expected;
    std::wstring command = L"\"" + child + L"\" " + test.Arguments;
    // Its stderr into a pipe, read once it has ended (one line fits the pipe).
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        std::printf("FAIL %ls: no pipe for its stderr\n", what);
        return 1;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        std::printf("FAIL %ls: the child did not start (error %lu)\n", what, GetLastError());
        CloseHandle(readEnd);
        return 1;
    }
    int failures = 0;
    if (test.Before && !test.Before(process)) {
        std::printf("FAIL %ls: the child did not get to the failure\n", what);
        ++failures;
    }
    TFind find{process.dwProcessId};
    // Up to 60 s for the box; the child must still be running while it shows.
    for (int turn = 0; turn < 600 && !find.Box; ++turn) {
        find.Boxes = 0;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&find));
        if (!find.Box && WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
            break;
    }
    if (!find.Box) {
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        std::printf("FAIL %ls: no box from the child (it ended with status %lu)\n", what, status);
        TerminateProcess(process.hProcess, 99);
        ++failures;
    } else {
        wchar_t text[256] = {};
        // The message box's text is its static control, id 0xFFFF.
        GetDlgItemTextW(find.Box, 0xFFFF, text, 256);
        if (std::wstring(text).rfind(expected, 0) != 0) {
            std::printf("FAIL %ls: the box reads \"%ls\"\n", what, text);
            ++failures;
        } else {
            std::printf("ok   %ls: the box reads \"%ls\"\n", what, text);
        }
        const HWND owner = GetWindow(find.Box, GW_OWNER);
        if (test.OwnedByWindow != OfClass(owner, SMP_WINDOW_CLASS)) {
            std::printf("FAIL %ls: the box is owned by %s\n", what,
                        owner ? "another window" : "no window");
            ++failures;
        } else {
            std::printf("ok   %ls: the box is owned by %s\n", what,
                        owner ? "the program's window" : "no window");
        }
        if (find.Boxes != 1) {
            std::printf("FAIL %ls: %d boxes\n", what, find.Boxes);
            ++failures;
        }
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
            std::printf("FAIL %ls: the child ended while its box was up\n", what);
            ++failures;
        }
        if (test.FailAgain)
            PostMessageW(
                FindWindowExW(HWND_MESSAGE, nullptr, L"win_window_oom_child_again", nullptr),
                WM_APP, 0, 0);
        else
            PostMessageW(find.Box, WM_COMMAND, IDOK, 0);
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        std::printf("FAIL %ls: the child did not end once %s\n", what,
                    test.FailAgain ? "it failed again" : "OK was pressed");
        TerminateProcess(process.hProcess, 99);
        ++failures;
    } else {
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        if (status != 1) {
            std::printf("FAIL %ls: exit status %lu, not 1\n", what, status);
            ++failures;
        } else {
            std::printf("ok   %ls: exit status 1\n", what);
        }
    }
    std::string error;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        error.append(buffer, read);
    const std::string line(expected.begin(), expected.end()); // ASCII
    if (error.rfind(line, 0) != 0 || std::count(error.begin(), error.end(), '\n') != 1) {
        std::printf("FAIL %ls: stderr reads \"%s\"\n", what, error.c_str());
        ++failures;
    } else {
        std::printf("ok   %ls: one line on stderr\n", what);
    }
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return failures;
}
} // namespace

// The window's run of 2 tasks stands, its second worker waiting in its
// buffer request; an option clicked, so that the run change waits for that
// worker to end (the window's thread stops answering); then the request is
// refused.
bool FailDuringStop(const PROCESS_INFORMATION& process, HANDLE release) {
    const HWND window = ShownWindow(process.dwProcessId, process.hProcess);
    if (!window)
        return false;
    const HWND track = GetDlgItem(window, IDC_TRACKBAR1);
    PostMessageW(track, WM_KEYDOWN, VK_RIGHT, 1);
    PostMessageW(track, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
    const auto caption = [window] {
        wchar_t text[64] = {};
        GetWindowTextW(GetDlgItem(window, IDC_GROUPBOX2), text, 64);
        return std::wstring(text);
    };
    if (!Until(process.hProcess,
               [&] { return caption() == L"Run 2 Task(s)" && IsWindowEnabled(track); }))
        return false;
    PostMessageW(GetDlgItem(window, IDC_OPERATION_ITEM0 + 1), BM_CLICK, 0, 0);
    const bool waiting = Until(process.hProcess, [window] {
        DWORD_PTR result = 0;
        return !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result);
    });
    SetEvent(release);
    return waiting;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::printf("usage: win_worker_oom worker_oom_child.exe win_window_oom_child.exe\n");
        return 2;
    }
    const std::wstring line = L"smptest: out of memory: a worker could not allocate its ";
    const std::wstring buffer = line + L"buffer (1048576 bytes)";
    int failures = Check(argv[1], {L"buffer", L"buffer", buffer, false, nullptr});
    failures += Check(
        argv[1], {L"histogram", L"histogram", line + L"histogram (1024 bytes)", false, nullptr});
    failures +=
        Check(argv[1], {L"buffers together", L"\"buffers together\"", buffer, false, nullptr});
    failures += Check(argv[2], {L"window, first calibration", L"first-run", buffer, true, nullptr});
    const std::wstring releaseName =
        L"win_worker_oom-release-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    failures += Check(argv[2], {L"window, a run change waiting for the worker",
                                L"during-stop " + releaseName, buffer, true,
                                [release](const PROCESS_INFORMATION& process) {
                                    return FailDuringStop(process, release);
                                }});
    CloseHandle(release);
    TCase again{L"window, failing again under the box", L"again", buffer, true, nullptr};
    again.FailAgain = true;
    failures += Check(argv[2], again);
    std::printf("win_worker_oom: %d fault(s)\n", failures);
    return failures ? 1 : 0;
}
