// The program's window with workers whose memory runs out, for win_worker_oom:
//
//   win_window_oom_child first-run
//       the first worker's buffer is refused during the first calibration,
//       before the window is shown;
//   win_window_oom_child during-stop EVENT
//       the first run stands; a move to 2 tasks starts a second worker whose
//       buffer request waits until the named event EVENT is set (at most a
//       minute) and is then refused. The driver sets it once a run change
//       is waiting for that worker to end;
//   win_window_oom_child again
//       as first-run, and a message-only window of class AgainClass on the
//       window's thread fails again when it is posted WM_APP (from the box's
//       modal loop): the process must end with status 1 at once.
//
// Each way the program must show one box, owned by its window, and end with
// status 1; returning from here is a fault.
#include "SMP_System.h"
#include "SMP_Win32Window.h"
#include "SMP_Worker.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>

namespace {
std::atomic<int> Requests{0};
std::wstring ReleaseEvent;

void* RefuseFirst(size_t) {
    return nullptr;
}

LRESULT CALLBACK FailAgain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP)
        TSMP_System::Fail("win_window_oom_child: failed again");
    return DefWindowProcW(window, message, wParam, lParam);
}

void MakeAgainWindow(HINSTANCE instance) {
    WNDCLASSW again = {};
    again.lpfnWndProc = FailAgain;
    again.hInstance = instance;
    again.lpszClassName = L"win_window_oom_child_again";
    RegisterClassW(&again);
    CreateWindowExW(0, again.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                    nullptr);
}

// Worker 0 of the first run and of the run of 2 take two blocks each (buffer
// and histogram); the next request is worker 1's buffer.
void* RefuseWhileStopped(size_t bytes) {
    if (Requests.fetch_add(1) < 4)
        return TSMP_System::AllocateBlock(bytes);
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, ReleaseEvent.c_str());
    if (release) {
        WaitForSingleObject(release, 60000);
        CloseHandle(release);
    }
    return nullptr;
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    static TSMP_WorkerSystem system;
    if (argc >= 2 && std::wcscmp(argv[1], L"first-run") == 0) {
        system.Allocate = RefuseFirst;
    } else if (argc >= 2 && std::wcscmp(argv[1], L"again") == 0) {
        system.Allocate = RefuseFirst;
        MakeAgainWindow(instance);
    } else if (argc >= 3 && std::wcscmp(argv[1], L"during-stop") == 0) {
        ReleaseEvent = argv[2];
        system.Allocate = RefuseWhileStopped;
    } else {
        return 2;
    }
    TSMP_Win32Window window(instance, [](const TSMP_Selection& selection, int32_t codeType) {
        return selection.NewWorker(codeType, system);
    });
    window.Run();
    return 0;
}
