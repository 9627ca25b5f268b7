// The Windows window's failure paths, in the test's own process:
//
// - a constructor that throws (a control the system refuses to make) leaves
//   no window behind and no message of that window's end reaches the half-made
//   object (its WM_DESTROY would post a quit message);
// - a run change whose worker the system cannot create: when the exception
//   box is up the change has ended (no run, the track bar put back, the
//   controls on), a close from the task bar (SC_CLOSE and WM_CLOSE to the
//   application's window, whose button it is) leaves the box and the window
//   as they are, and once the box is answered the window stands with no run
//   and closes from the task bar as usual.
//
// The window runs on the main thread; a second thread plays the user. Every
// wait is bounded; exits non-zero on any failure.
#include "SMP_System.h"
#include "SMP_Win32Application.h"
#include "SMP_Win32Window.h"
#include "SMP_Worker.h"
#include "live_blocks.h"
#include "win_driver.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// This process's windows of a class (and a title, when given).
HWND FindOwn(const wchar_t* windowClass, const wchar_t* title = nullptr) {
    struct TFind {
        const wchar_t* Class;
        const wchar_t* Title;
        HWND Found = nullptr;
    } find{windowClass, title};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* find = reinterpret_cast<TFind*>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[64] = {}, text[128] = {};
            GetClassNameW(window, name, 64);
            GetWindowTextW(window, text, 128);
            if (process == GetCurrentProcessId() && std::wstring(name) == find->Class &&
                (!find->Title || std::wstring(text) == find->Title)) {
                find->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// Refuses the making of one control of the window while set.
HHOOK Refusal = nullptr;
LRESULT CALLBACK RefuseEdit2(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if ((create->style & WS_CHILD) &&
            create->hMenu == reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EDIT2)))
            return 1;
    }
    return CallNextHookEx(Refusal, code, wParam, lParam);
}

void ConstructorThrows(HINSTANCE instance) {
    Refusal = SetWindowsHookExW(WH_CBT, RefuseEdit2, nullptr, GetCurrentThreadId());
    Check(Refusal != nullptr, "a hook that refuses Edit2");
    std::string message;
    try {
        TSMP_Win32Window window(instance);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    UnhookWindowsHookEx(Refusal);
    Refusal = nullptr;
    Check(!message.empty(), "the constructor threw: \"" + message + "\"");
    Check(!FindOwn(SMP_WINDOW_CLASS) && !FindOwn(TSMP_Win32Application::OwnerClass),
          "no window of it left, nor the application's");
    MSG quit;
    Check(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE),
          "no message of the window's end reached the half-made object (no quit posted)");
}

// The user, on a thread of its own: a move to 3 tasks whose first worker the
// system refuses, closes from the task bar under the box, the box answered,
// and the close.
void User(HWND window) {
    const HWND owner = GetWindow(window, GW_OWNER);
    const HWND track = GetDlgItem(window, IDC_TRACKBAR1);
    const HWND edit1 = GetDlgItem(window, IDC_EDIT1);
    const HWND groupBox2 = GetDlgItem(window, IDC_GROUPBOX2);
    Check(owner && FindOwn(TSMP_Win32Application::OwnerClass) == owner,
          "the window owned by the application's");
    // The thumb moved as a drag ends.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(track, TBM_SETPOS, TRUE, 3, SMTO_NORMAL, 5000, &answer);
    PostMessageW(window, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(track));

    const std::wstring title = Wide(TSMP_Form::Title);
    HWND box = nullptr;
    Check(WaitFor([&] { return (box = FindOwn(L"#32770", title.c_str())) != nullptr; }, 30),
          "the exception box");
    if (!box) {
        PostMessageW(owner, WM_CLOSE, 0, 0);
        return;
    }
    Check(GetWindow(box, GW_OWNER) == window, "owned by the window");
    // Settled before the box: no run, the thumb back at 1, the controls on.
    const auto settled = [&](const char* when) {
        const LRESULT position = SendMessageW(track, TBM_GETPOS, 0, 0);
        Check(Narrow(Text(groupBox2)) == "Run 0 Task(s)" && position == 1 &&
                  IsWindowEnabled(track) && Narrow(Text(edit1)) == "0 = 0%",
              std::string(when) + ": GroupBox2 \"" + Narrow(Text(groupBox2)) + "\", TrackBar1 at " +
                  std::to_string(position) + ", Edit1 \"" + Narrow(Text(edit1)) + "\", TrackBar1 " +
                  (IsWindowEnabled(track) ? "on" : "off"));
    };
    settled("under the box");
    Check(!IsWindowEnabled(window), "the window off under its box");

    // Closed from the task bar: its menu's Close, then the close message.
    PostMessageW(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageTimeoutW(owner, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &answer);
    // Handled by now: a message sent after the posted one has come back.
    SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
    Check(IsWindow(box) && IsWindowVisible(box) && IsWindow(window),
          "the box and the window still there after the close from the task bar");

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    Check(WaitFor([&] { return !IsWindow(box); }, 10), "the box answered");
    Check(IsWindow(window) && IsWindowEnabled(window), "the window on again");
    settled("the box answered");

    PostMessageW(owner, WM_CLOSE, 0, 0);
    Check(WaitFor([&] { return !IsWindow(window); }, 10), "closed from the task bar");
}

void CloseUnderTheBox(HINSTANCE instance) {
    // The first run's worker is made; the next one the system refuses.
    std::atomic<int> made{0};
    TSMP_Win32Window view(instance, [&made](const TSMP_Selection& selection, int32_t codeType) {
        if (made.fetch_add(1) >= 1)
            throw TSMP_ThreadError();
        return selection.NewWorker(codeType, TLiveBlocks::System());
    });
    std::thread user([&] {
        HWND window = nullptr;
        const bool shown = WaitFor(
            [&] {
                window = FindOwn(SMP_WINDOW_CLASS);
                return window && IsWindowVisible(window) &&
                       Narrow(Text(GetDlgItem(window, IDC_GROUPBOX2))) == "Run 1 Task(s)";
            },
            60);
        Check(shown, "the window shown, its first run standing");
        if (shown)
            User(window);
        else if (window)
            PostMessageW(GetWindow(window, GW_OWNER), WM_CLOSE, 0, 0);
    });
    const int status = view.Run();
    user.join();
    Check(status == 0, "the message loop ended with status " + std::to_string(status));
    Check(made.load() == 2, "two workers asked for: " + std::to_string(made.load()));
    Check(TLiveBlocks::Bodies() == 0, "no worker runs");
}
} // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    ConstructorThrows(instance);
    CloseUnderTheBox(instance);
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "passed", Failures);
    return Failures ? 1 : 0;
}
