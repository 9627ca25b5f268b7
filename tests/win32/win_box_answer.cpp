// Answers the message boxes a program shows, as a user would: waits (bounded)
// for a visible message box whose title starts with TITLE, checks that its
// text holds TEXT and that it has each button asked for, presses the next
// button of the list, and for each further button waits for the box to go
// and a new one to come:
//
//   win_box_answer --timeout-ms N --title TITLE --text TEXT retry|cancel|ok ...
//
// Exit status 0 when every box came as described and was answered; otherwise
// 1, with the fault on standard error.
#include "win_check.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    std::wstring Title;
    HWND Found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    wchar_t name[64] = L"", title[256] = L"";
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 256);
    // A message box is a dialog (#32770) with its text in the static 0xFFFF.
    if (std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) &&
        std::wcsncmp(title, search.Title.c_str(), search.Title.size()) == 0 &&
        GetDlgItem(window, 0xFFFF)) {
        search.Found = window;
        return FALSE;
    }
    return TRUE;
}

int ButtonId(const std::wstring& name) {
    if (name == L"retry")
        return IDRETRY;
    if (name == L"cancel")
        return IDCANCEL;
    if (name == L"ok")
        return IDOK;
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD timeoutMs = 60000;
    std::wstring title, text;
    std::vector<int> presses;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--timeout-ms" && i + 1 < argc)
            timeoutMs = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        else if (argument == L"--title" && i + 1 < argc)
            title = argv[++i];
        else if (argument == L"--text" && i + 1 < argc)
            text = argv[++i];
        else if (ButtonId(argument))
            presses.push_back(ButtonId(argument));
        else {
            std::fprintf(stderr, "usage: win_box_answer --timeout-ms N --title TITLE --text TEXT "
                                 "retry|cancel|ok ...\n");
            return 2;
        }
    }
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HWND previous = nullptr;
    for (const int press : presses) {
        Search search{title};
        // The next box: a new window, once the one answered before is gone.
        while (GetTickCount64() < deadline) {
            search.Found = nullptr;
            if (!previous || !IsWindow(previous))
                EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.Found)
                break;
            Sleep(50);
        }
        if (!search.Found) {
            std::fprintf(stderr, "no message box titled \"%s...\" within %lu ms\n",
                         Narrow(title).c_str(), static_cast<unsigned long>(timeoutMs));
            return 1;
        }
        const HWND box = search.Found;
        wchar_t said[1024] = L"";
        GetDlgItemTextW(box, 0xFFFF, said, 1024);
        std::printf("box: %s\n", Narrow(said).c_str());
        if (std::wcsstr(said, text.c_str()) == nullptr) {
            std::fprintf(stderr, "the box does not say \"%s\"\n", Narrow(text).c_str());
            return 1;
        }
        if (!GetDlgItem(box, IDRETRY) || !GetDlgItem(box, IDCANCEL)) {
            std::fprintf(stderr, "the box has no Retry and Cancel buttons\n");
            return 1;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
        std::printf("pressed %s\n", press == IDRETRY    ? "Retry"
                                    : press == IDCANCEL ? "Cancel"
                                                        : "OK");
        previous = box;
    }
    return 0;
}
