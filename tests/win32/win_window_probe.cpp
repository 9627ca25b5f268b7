// Starts a Windows program, waits (bounded) until its top-level window is up
// and answering, checks it, closes it the way a user does (WM_CLOSE) and
// waits (bounded) for the program to end:
//
//   win_window_probe [--timeout-ms N] [--children N] [--title TEXT]
//                    [--ready-file PATH --wait-file PATH] program [arguments]
//
// The window must be visible, belong to the program's process, have a title
// bar and a size, answer messages, and hold at least --children child
// windows (default 1): Wine, like Windows, shows a window that FindWindow
// finds while its controls are still being made, so the probe waits for the
// count. --title asks that its title starts with TEXT. With --ready-file the
// probe writes that file once the window is checked, then waits for
// --wait-file to appear before it closes the window (a screenshot taken in
// between). The window's icon is not looked at: under Wine 8 neither
// WM_GETICON nor GetClassLongPtr answers across processes, so
// win_resources_check reads the program's icon from its file instead.
//
// Exit status 0 when all of that held and the program ended with status 0;
// otherwise 1, with each fault on standard error. A program that does not end
// is terminated.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win_check.h"

namespace {

struct Options {
    DWORD TimeoutMs = 60000;
    int Children = 1;
    std::wstring Title, ReadyFile, WaitFile, CommandLine;
};

std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (wchar_t c : argument)
        quoted += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    return quoted + L'"';
}

bool Parse(int argc, wchar_t** argv, Options& options) {
    int i = 1;
    for (; i < argc && argv[i][0] == L'-'; ++i) {
        const std::wstring name = argv[i];
        if (i + 1 >= argc)
            return false;
        const wchar_t* value = argv[++i];
        if (name == L"--timeout-ms")
            options.TimeoutMs = static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
        else if (name == L"--children")
            options.Children = static_cast<int>(std::wcstol(value, nullptr, 10));
        else if (name == L"--title")
            options.Title = value;
        else if (name == L"--ready-file")
            options.ReadyFile = WindowsPath(value);
        else if (name == L"--wait-file")
            options.WaitFile = WindowsPath(value);
        else
            return false;
    }
    if (i >= argc || options.ReadyFile.empty() != options.WaitFile.empty())
        return false;
    options.CommandLine = Quoted(WindowsPath(argv[i]));
    for (++i; i < argc; ++i)
        options.CommandLine += L' ' + Quoted(argv[i]);
    return true;
}

// The program's visible top-level windows, owned ones included: a program
// may keep a hidden or empty owner window (for its taskbar button) above the
// one with the controls.
struct Search {
    DWORD ProcessId;
    std::vector<HWND> Windows;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.ProcessId && IsWindowVisible(window))
        search.Windows.push_back(window);
    return TRUE;
}

BOOL CALLBACK CountChild(HWND, LPARAM parameter) {
    ++*reinterpret_cast<int*>(parameter);
    return TRUE;
}

int ChildCount(HWND window) {
    int count = 0;
    EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&count));
    return count;
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD Remaining(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: win_window_probe [--timeout-ms N] [--children N] "
                             "[--title TEXT] [--ready-file PATH --wait-file PATH] program "
                             "[arguments]\n");
        return 2;
    }
    const ULONGLONG deadline = GetTickCount64() + options.TimeoutMs;
    std::vector<wchar_t> commandLine(options.CommandLine.begin(), options.CommandLine.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "win_window_probe: could not start %s (error %lu)\n",
                     Narrow(options.CommandLine).c_str(), GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    std::vector<std::string> faults;

    // The window: visible, answering, with its controls made.
    HWND window = nullptr;
    int children = 0;
    bool ended = false;
    while (!window && Remaining(deadline) > 0) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        Search search{process.dwProcessId, {}};
        EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
        for (HWND candidate : search.Windows) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(candidate, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) &&
                (children = ChildCount(candidate)) >= options.Children) {
                window = candidate;
                break;
            }
        }
        if (!window)
            Sleep(50);
    }
    if (!window) {
        faults.push_back(ended ? "the program ended before it showed a window"
                               : "no window with its controls within the time allowed");
    } else {
        RECT frame{};
        GetWindowRect(window, &frame);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        wchar_t className[256] = L"";
        GetClassNameW(window, className, 256);
        const std::wstring title = WindowText(window);
        std::printf("window: \"%s\" class %s, %ldx%ld at %ld,%ld, %d child windows\n",
                    Narrow(title).c_str(), Narrow(className).c_str(), frame.right - frame.left,
                    frame.bottom - frame.top, frame.left, frame.top, children);
        if ((style & WS_CAPTION) != WS_CAPTION)
            faults.push_back("the window has no title bar");
        if (frame.right - frame.left <= 0 || frame.bottom - frame.top <= 0)
            faults.push_back("the window has no size");
        if (!options.Title.empty() && title.rfind(options.Title, 0) != 0)
            faults.push_back("the title is \"" + Narrow(title) + "\", not \"" +
                             Narrow(options.Title) + "...\"");
        if (!options.ReadyFile.empty()) {
            const HANDLE ready = CreateFileW(options.ReadyFile.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (ready != INVALID_HANDLE_VALUE)
                CloseHandle(ready);
            while (!FileExists(options.WaitFile) && Remaining(deadline) > 0)
                Sleep(50);
            if (!FileExists(options.WaitFile))
                faults.push_back("the wait file did not appear within the time allowed");
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    }

    // The program ends by itself, with status 0.
    if (WaitForSingleObject(process.hProcess, Remaining(deadline) + 1000) != WAIT_OBJECT_0) {
        faults.push_back("the program did not end after its window was closed");
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    } else {
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        std::printf("exit status: %lu\n", status);
        if (status != 0)
            faults.push_back("the program ended with status " + std::to_string(status));
    }
    CloseHandle(process.hProcess);
    for (const std::string& fault : faults)
        std::fprintf(stderr, "win_window_probe: %s\n", fault.c_str());
    std::fflush(stdout);
    return faults.empty() ? 0 : 1;
}
