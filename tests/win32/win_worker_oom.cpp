// A worker that cannot allocate its buffer or its histogram ends its process
// the Windows way: a message box with the application title, a stop icon and
// the line naming what ran out, the same line on stderr, and, once the user
// has read it, exit status 1. When several workers fail at the same moment,
// only the first says so: one box, one line. Runs worker_oom_child.exe, finds
// its box, reads it, presses OK.
//
//   win_worker_oom path\to\worker_oom_child.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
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

int Check(const std::wstring& child, const wchar_t* what, const std::wstring& expected) {
    std::wstring command = L"\"" + child + L"\" \"" + what + L"\"";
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
        if (find.Boxes != 1) {
            std::printf("FAIL %ls: %d boxes\n", what, find.Boxes);
            ++failures;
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

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: win_worker_oom worker_oom_child.exe\n");
        return 2;
    }
    const std::wstring line = L"smptest: out of memory: a worker could not allocate its ";
    int failures = Check(argv[1], L"buffer", line + L"buffer (1048576 bytes)");
    failures += Check(argv[1], L"histogram", line + L"histogram (1024 bytes)");
    failures += Check(argv[1], L"buffers together", line + L"buffer (1048576 bytes)");
    std::printf("win_worker_oom: %d fault(s)\n", failures);
    return failures ? 1 : 0;
}
