// A worker that cannot allocate its buffer or its histogram ends its process
// the Windows way: a message box with the application title, a stop icon and
// the line naming what ran out, and, once the user has read it, exit status 1.
// Runs worker_oom_child.exe, finds its box, reads it, presses OK.
//
//   win_worker_oom path\to\worker_oom_child.exe
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
struct TFind {
    DWORD Process;
    HWND Box = nullptr;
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
        return FALSE;
    }
    return TRUE;
}

int Check(const std::wstring& child, const wchar_t* what, const std::wstring& expected) {
    std::wstring command = L"\"" + child + L"\" " + what;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("FAIL %ls: the child did not start (error %lu)\n", what, GetLastError());
        return 1;
    }
    int failures = 0;
    TFind find{process.dwProcessId};
    // Up to 60 s for the box; the child must still be running while it shows.
    for (int turn = 0; turn < 600 && !find.Box; ++turn) {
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
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
            std::printf("FAIL %ls: the child ended while its box was up\n", what);
            ++failures;
        }
        PostMessageW(find.Box, WM_COMMAND, IDOK, 0);
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        std::printf("FAIL %ls: the child did not end once OK was pressed\n", what);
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
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return failures;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: win_worker_oom worker_oom_child.exe\n");
        return 2;
    }
    const std::wstring line = L"smptest: out of memory: a worker could not allocate its ";
    int failures = Check(argv[1], L"buffer", line + L"buffer (1048576 bytes)");
    failures += Check(argv[1], L"histogram", line + L"histogram (1024 bytes)");
    std::printf("win_worker_oom: %d fault(s)\n", failures);
    return failures ? 1 : 0;
}
