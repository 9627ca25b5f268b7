// What the installer test needs of Windows itself beside the message boxes:
//
//   win_installer_aid license --timeout-ms N --title TITLE
//       waits (bounded) for a visible dialog whose title starts with TITLE and
//       holds a rich edit box with text (the installer's license page),
//       prints that text as UTF-8, and presses the dialog's Cancel;
//   win_installer_aid deny --timeout-ms N --name NAME [--event] READY WAIT
//       holds a mutex NAME that nobody may open (an empty access list: the
//       way a copy of smptest another account started looks to an installer
//       elevated with a different one), writes the file READY and waits for
//       the file WAIT before it lets go. It first opens the mutex itself:
//       when that is not refused with ERROR_ACCESS_DENIED the system does not
//       enforce the list, and it ends with status 3 at once. With --event it
//       holds an event of that name instead, which OpenMutex cannot open
//       either (ERROR_INVALID_HANDLE: an object of another type), on any
//       system.
//
// Exit status 0 when it did what was asked; 1 on a fault, on standard error;
// 2 for a wrong command line.
#include "win_check.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

bool Expired(ULONGLONG deadline) {
    return GetTickCount64() >= deadline;
}

// The text of a control of another process: GetWindowText reads only the
// window's own caption there, so the control is asked with WM_GETTEXT
// (bounded: a control that does not answer within 5 s has none).
std::wstring ControlText(HWND control) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) ||
        length == 0)
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(),
                             reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return {};
    text.resize(copied);
    return text;
}

struct Page {
    std::wstring Title;
    HWND Dialog = nullptr;
    HWND Box = nullptr;
    std::wstring Text;
};

BOOL CALLBACK FindBox(HWND child, LPARAM parameter) {
    Page& page = *reinterpret_cast<Page*>(parameter);
    wchar_t name[64] = L"";
    GetClassNameW(child, name, 64);
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    if (std::wcsstr(name, L"richedit") && IsWindowVisible(child)) {
        page.Text = ControlText(child);
        if (page.Text.empty())
            return TRUE;
        page.Box = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter) {
    Page& page = *reinterpret_cast<Page*>(parameter);
    wchar_t name[64] = L"", title[256] = L"";
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 256);
    if (std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) &&
        std::wcsncmp(title, page.Title.c_str(), page.Title.size()) == 0) {
        EnumChildWindows(window, FindBox, parameter);
        if (page.Box) {
            page.Dialog = window;
            return FALSE;
        }
    }
    return TRUE;
}

int License(const std::wstring& title, ULONGLONG deadline) {
    Page page;
    page.Title = title;
    while (!page.Box && !Expired(deadline)) {
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&page));
        if (!page.Box)
            Sleep(100);
    }
    if (!page.Box) {
        std::fprintf(stderr, "no dialog \"%s\" with a rich edit box holding text\n",
                     Narrow(title).c_str());
        return 1;
    }
    std::fputs(Narrow(page.Text).c_str(), stdout);
    std::fflush(stdout);
    PostMessageW(page.Dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

int Deny(const std::wstring& name, bool event, const std::wstring& ready, const std::wstring& wait,
         ULONGLONG deadline) {
    SECURITY_DESCRIPTOR descriptor;
    ACL nobody;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !InitializeAcl(&nobody, sizeof nobody, ACL_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, &nobody, FALSE)) {
        std::fprintf(stderr, "could not make an empty access list: error %lu\n", GetLastError());
        return 1;
    }
    const HANDLE mark = event ? CreateEventW(nullptr, TRUE, FALSE, name.c_str())
                              : CreateMutexW(&attributes, FALSE, name.c_str());
    if (!mark) {
        std::fprintf(stderr, "creating %s: error %lu\n", Narrow(name).c_str(), GetLastError());
        return 1;
    }
    const HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (opened || error != (event ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED)) {
        if (opened)
            CloseHandle(opened);
        CloseHandle(mark);
        std::printf("OpenMutex of a mutex nobody may open: %s, error %lu\n",
                    opened ? "opened" : "refused", error);
        return 3;
    }
    const HANDLE file = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    while (GetFileAttributesW(wait.c_str()) == INVALID_FILE_ATTRIBUTES && !Expired(deadline))
        Sleep(100);
    CloseHandle(mark);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    const std::wstring mode = argv[1];
    DWORD timeoutMs = 60000;
    std::wstring title, name;
    bool event = false;
    int i = 2;
    while (i < argc && argv[i][0] == L'-') {
        const std::wstring option = argv[i];
        if (option == L"--event") {
            event = true;
            ++i;
            continue;
        }
        if (i + 1 >= argc)
            return 2;
        if (option == L"--timeout-ms")
            timeoutMs = std::wcstoul(argv[i + 1], nullptr, 10);
        else if (option == L"--title")
            title = argv[i + 1];
        else if (option == L"--name")
            name = argv[i + 1];
        else
            return 2;
        i += 2;
    }
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    if (mode == L"license" && !title.empty() && i == argc)
        return License(title, deadline);
    if (mode == L"deny" && !name.empty() && i + 2 == argc)
        return Deny(name, event, WindowsPath(argv[i]), WindowsPath(argv[i + 1]), deadline);
    std::fprintf(stderr,
                 "usage: win_installer_aid license --timeout-ms N --title TITLE\n"
                 "       win_installer_aid deny --timeout-ms N --name NAME [--event] READY WAIT\n");
    return 2;
}
