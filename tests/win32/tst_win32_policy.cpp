// What the program asks of Windows for itself, read from outside as another
// program sees it: the process in the normal priority class, the window's
// thread time-critical and one below-normal thread per worker, nothing else
// above normal; the process and the workers off the power throttling of
// execution speed where Windows has it; and one copy at a time: a second
// launch brings the first copy's window back from minimised to the front and
// ends with status 0, one started during the first copy's first calibration
// just ends, and a copy that was killed leaves nothing that stops the next.
#include "win_driver.h"

#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#ifndef SMP_RUNNING_MARK
#error "SMP_RUNNING_MARK (the application's id) comes from tests/win32/CMakeLists.txt"
#endif

namespace {
// The threads of a process and their priorities within its class.
struct TThread {
    DWORD Id;
    int Priority;
};

std::vector<TThread> Threads(DWORD process) {
    std::vector<TThread> threads;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        threads.push_back({entry.th32ThreadID, GetThreadPriority(thread)});
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return threads;
}

// Power throttling as GetProcessInformation and GetThreadInformation report
// it: the functions of Windows 8 and later, looked up so that this test runs
// where they are missing.
struct TThrottling {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};
const ULONG ExecutionSpeed = 0x1;
const int ProcessPowerThrottlingClass = ProcessPowerThrottling;
const int ThreadPowerThrottlingClass = ThreadPowerThrottling;
using TGetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

TGetInformation Kernel32(const char* name) {
    return reinterpret_cast<TGetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// 1: execution speed not throttled; 0: throttled or left to Windows; -1: the
// system cannot say.
int Unthrottled(TGetInformation get, HANDLE object, int informationClass) {
    TThrottling state = {1, 0, 0};
    if (!get || !get(object, informationClass, &state, sizeof state))
        return -1;
    return (state.ControlMask & ExecutionSpeed) && !(state.StateMask & ExecutionSpeed) ? 1 : 0;
}

// The top-level windows of the program's class, of any copy.
int WindowsOfClass() {
    int count = 0;
    for (HWND window = FindWindowW(SMP_WINDOW_CLASS, nullptr); window;
         window = FindWindowExW(nullptr, window, SMP_WINDOW_CLASS, nullptr))
        ++count;
    return count;
}

void CheckPriorities(TProgram& run, HWND window) {
    std::printf("-- priorities and power throttling, 8 tasks running\n");
    const HANDLE process = run.Process.hProcess;
    const DWORD priorityClass = GetPriorityClass(process);
    Check(priorityClass == NORMAL_PRIORITY_CLASS,
          "the process in the normal priority class (class " + std::to_string(priorityClass) + ")");

    // Eight workers: the track bar to its end, a key as the keyboard sends it.
    PostKey(GetDlgItem(window, IDC_TRACKBAR1), VK_END);
    const HWND groupBox2 = GetDlgItem(window, IDC_GROUPBOX2);
    const bool eight = WaitFor(
        [&] {
            return Text(groupBox2) == L"Run 8 Task(s)" &&
                   IsWindowEnabled(GetDlgItem(window, IDC_TRACKBAR1));
        },
        60);
    Check(eight, "End on the track bar: \"" + Narrow(Text(groupBox2)) + "\"");

    const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
    int windowPriority = -100, belowNormal = 0, aboveNormal = 0;
    std::vector<DWORD> workers;
    for (const TThread& thread : Threads(run.Process.dwProcessId)) {
        if (thread.Id == windowThread) {
            windowPriority = thread.Priority;
            continue;
        }
        if (thread.Priority == THREAD_PRIORITY_BELOW_NORMAL) {
            ++belowNormal;
            workers.push_back(thread.Id);
        } else if (thread.Priority > THREAD_PRIORITY_NORMAL) {
            ++aboveNormal;
        }
    }
    Check(windowPriority == THREAD_PRIORITY_TIME_CRITICAL,
          "the window's thread time-critical (" + std::to_string(windowPriority) + ")");
    Check(belowNormal == 8,
          "8 threads below normal, one per worker (" + std::to_string(belowNormal) + ")");
    Check(aboveNormal == 0, "no other thread above normal (" + std::to_string(aboveNormal) + ")");

    const int processTag =
        Unthrottled(Kernel32("GetProcessInformation"), process, ProcessPowerThrottlingClass);
    if (processTag < 0) {
        std::printf("skipped: this system reports no process power throttling "
                    "(Windows before 10 1709, or Wine)\n");
    } else {
        Check(processTag == 1, "the process off the throttling of execution speed");
    }
    const TGetInformation getThread = Kernel32("GetThreadInformation");
    int tagged = 0, reported = 0;
    for (const DWORD id : workers) {
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
        const int tag = thread ? Unthrottled(getThread, thread, ThreadPowerThrottlingClass) : -1;
        if (thread)
            CloseHandle(thread);
        reported += tag >= 0;
        tagged += tag == 1;
    }
    if (reported == 0) {
        std::printf("skipped: this system reports no thread power throttling "
                    "(Windows before 10 1709, or Wine)\n");
    } else {
        Check(tagged == 8, "8 workers off the throttling of execution speed (" +
                               std::to_string(tagged) + " of " + std::to_string(reported) + ")");
    }
}

void CheckSecondLaunch(const std::wstring& program, TProgram& first, HWND window) {
    std::printf("-- a second launch while the first copy is minimised\n");
    const HWND owner = GetWindow(window, GW_OWNER);
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Check(WaitFor([&] { return !IsWindowVisible(window) && IsIconic(owner); }, 30),
          "the first copy minimised");
    TProgram second(program);
    const long status = second.ExitStatus(30);
    Check(status == 0, "the second copy ended with status " + std::to_string(status));
    Check(WaitFor([&] { return IsWindowVisible(window) && !IsIconic(owner); }, 30),
          "the first copy's window restored");
    Check(WaitFor([&] { return GetForegroundWindow() == window; }, 30),
          "the first copy's window in the foreground");
    Check(WindowsOfClass() == 1,
          "one window of the program's class (" + std::to_string(WindowsOfClass()) + ")");
    Check(first.ExitStatus(0) == -1, "the first copy still runs");
}

void CheckDuringFirstCalibration(const std::wstring& program) {
    std::printf("-- a second launch during the first copy's first calibration\n");
    TProgram first(program);
    Check(first.Started, "started");
    // The first copy holds its mark once it has started: the second is
    // started then, well before its window is shown.
    const bool marked = WaitFor(
        [] {
            const HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, SMP_RUNNING_MARK);
            if (mark)
                CloseHandle(mark);
            return mark != nullptr;
        },
        30);
    Check(marked, "the first copy's mark is there");
    TProgram second(program);
    const long status = second.ExitStatus(30);
    Check(status == 0, "the second copy ended with status " + std::to_string(status));
    const HWND window = first.WaitForWindow();
    Check(window != nullptr, "the first copy's window shown with its first run calibrated");
    Check(WindowsOfClass() == 1,
          "one window of the program's class (" + std::to_string(WindowsOfClass()) + ")");

    std::printf("-- a copy killed, its mark held open by another program, and a new start\n");
    // An installer looking at the mark holds it open: the killed copy's
    // ownership is abandoned, and the next copy takes it.
    const HANDLE looking = OpenMutexW(SYNCHRONIZE, FALSE, SMP_RUNNING_MARK);
    Check(looking != nullptr, "the mark opened as the installer opens it");
    TerminateProcess(first.Process.hProcess, 3);
    Check(first.ExitStatus(30) == 3, "the first copy killed");
    TProgram next(program);
    const HWND again = next.Started ? next.WaitForWindow() : nullptr;
    Check(again != nullptr, "a new copy comes up after the killed one");
    if (again) {
        PostMessageW(again, WM_CLOSE, 0, 0);
        const long closed = next.ExitStatus(30);
        Check(closed == 0, "the new copy closed: exit status " + std::to_string(closed));
    }
    if (looking)
        CloseHandle(looking);
}
} // namespace

int main() {
    const std::wstring program = ProgramPath();
    std::printf("program: %s\n", Narrow(program).c_str());
    {
        TProgram run(program);
        Check(run.Started, "started");
        const HWND window = run.Started ? run.WaitForWindow() : nullptr;
        Check(window != nullptr, "window shown with its first run calibrated within 60 s");
        if (window) {
            CheckPriorities(run, window);
            CheckSecondLaunch(program, run, window);
            PostMessageW(window, WM_CLOSE, 0, 0);
            const long status = run.ExitStatus(30);
            Check(status == 0, "closed: exit status " + std::to_string(status));
        }
    }
    CheckDuringFirstCalibration(program);
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "passed", Failures);
    return Failures ? 1 : 0;
}
