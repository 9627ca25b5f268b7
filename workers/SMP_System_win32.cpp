#include "SMP_System.h"

#include "SMP_AppInfo.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <process.h>

namespace {
struct TStart {
    void (*Body)(void*);
    void* Argument;
};

// The thread's entry in the C run time's terms; `_beginthreadex` rather than
// CreateThread because the body uses the run time (the sine, the heap).
unsigned __stdcall ThreadEntry(void* start) {
    const TStart what = *static_cast<TStart*>(start);
    delete static_cast<TStart*>(start);
    what.Body(what.Argument);
    return 0;
}

// Performance-counter counts per second.
LONGLONG CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}
const LONGLONG Frequency = CounterFrequency();

// Power throttling of execution speed turned off: Windows 10 1709 and later
// then give the thread (or the process) high quality of service, full speed
// on the fastest cores, whether its window is in the foreground, in the
// background or minimised. The functions came with Windows 8 and the
// information classes with Windows 10 1709: looked up at start, so that the
// program still starts where they are missing (Windows 7, Wine), and runs on
// untagged where a call fails.
struct TThreadPowerThrottling {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};
const ULONG ThrottleExecutionSpeed = 0x1; // PROCESS_/THREAD_POWER_THROTTLING_EXECUTION_SPEED

using TSetProcessInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
using TSetThreadInformation = BOOL(WINAPI*)(HANDLE, THREAD_INFORMATION_CLASS, LPVOID, DWORD);

const TSetProcessInformation SetProcessInformationFunction =
    TSMP_System::SystemFunction<TSetProcessInformation>(L"kernel32.dll", "SetProcessInformation");
const TSetThreadInformation SetThreadInformationFunction =
    TSMP_System::SystemFunction<TSetThreadInformation>(L"kernel32.dll", "SetThreadInformation");

void UnthrottleProcess() {
    if (!SetProcessInformationFunction)
        return;
    PROCESS_POWER_THROTTLING_STATE state = {PROCESS_POWER_THROTTLING_CURRENT_VERSION,
                                            ThrottleExecutionSpeed, 0};
    SetProcessInformationFunction(GetCurrentProcess(), ProcessPowerThrottling, &state,
                                  sizeof state);
}

void UnthrottleThread(HANDLE thread) {
    if (!SetThreadInformationFunction)
        return;
    TThreadPowerThrottling state = {1, ThrottleExecutionSpeed, 0};
    SetThreadInformationFunction(thread, ThreadPowerThrottling, &state, sizeof state);
}

// The failure path. The first thread to fail claims it and writes its line;
// one thread shows the box: the failure window's thread when there is that
// window, otherwise the claimer.
std::atomic<bool> Claimed{false};
// The claimer's line, written before Failed is set and read after.
char FailedLine[512];
// Set once FailedLine holds the line; never reset. Manual reset, so every
// waiter sees it.
const HANDLE Failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::atomic<HWND> FailureWindow{nullptr};
std::atomic<DWORD> FailureWindowThread{0};
std::atomic<UINT_PTR> FailureTimer{0};
// The thread that shows the box: a failure of its own in the box's modal
// loop ends the process at once.
std::atomic<DWORD> BoxThread{0};

[[noreturn]] void EndNow() {
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        Sleep(INFINITE);
}

[[noreturn]] void ShowFailedLine(HWND owner) {
    BoxThread.store(GetCurrentThreadId());
    if (Failed)
        WaitForSingleObject(Failed, INFINITE);
    UINT style = MB_OK | MB_ICONSTOP | MB_SETFOREGROUND;
    if (owner) {
        // Stopped first, with any tick already queued: the box's modal loop
        // would go on running them.
        KillTimer(owner, FailureTimer.load());
        MSG tick;
        while (PeekMessageW(&tick, owner, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        }
    } else {
        style |= MB_TASKMODAL;
    }
    MessageBoxA(owner, FailedLine, SMP_APP_TITLE, style);
    ExitProcess(1);
}
} // namespace

TSMP_System::THandle TSMP_System::StartThread(void (*body)(void*), void* argument,
                                              size_t stackBytes) {
    auto* start = new TStart{body, argument};
    unsigned id = 0;
    // Suspended: its priority is set before its body runs.
    const uintptr_t thread =
        _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), ThreadEntry, start,
                       CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (thread == 0) {
        delete start;
        throw TSMP_ThreadError();
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    SetThreadPriority(handle, THREAD_PRIORITY_BELOW_NORMAL);
    UnthrottleThread(handle);
    if (ResumeThread(handle) == static_cast<DWORD>(-1)) {
        // Never started: its start record is still ours.
        TerminateThread(handle, 0);
        CloseHandle(handle);
        delete start;
        throw TSMP_ThreadError();
    }
    return static_cast<THandle>(thread);
}

void TSMP_System::JoinThread(THandle thread) {
    if (!thread)
        return;
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    if (Failed && GetCurrentThreadId() == FailureWindowThread.load()) {
        // A worker that fails waits for the window's thread to show its box,
        // so the window's thread never waits for a worker that has failed:
        // it shows the box itself.
        const HANDLE ends[] = {handle, Failed};
        if (WaitForMultipleObjects(2, ends, FALSE, INFINITE) != WAIT_OBJECT_0) {
            ShowPendingFailure();
            // Its box is up already, further out on this thread (a run
            // change from the box's modal loop): the worker may never end.
            EndNow();
        }
    } else {
        WaitForSingleObject(handle, INFINITE);
    }
    CloseHandle(handle);
}

int TSMP_System::CreatorPriority() {
    return 0;
}

void TSMP_System::LowerCallingThread(int) {
    // Set to THREAD_PRIORITY_BELOW_NORMAL while it was suspended.
}

void TSMP_System::RaiseMainThread() {
    // The process stays in the class it was started in (normal): a high
    // class would lift the workers, below normal within it, above every
    // normal thread of the machine. Time-critical is 15 in any normal class,
    // above the workers' 7 and every other program's 8.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    UnthrottleProcess();
}

uint64_t TSMP_System::Nanoseconds() {
    // Not GetTickCount: it advances in steps of 10 to 16 ms, one to 1.6
    // percent of a one-second rate window. The performance counter is read
    // without entering the kernel on every current Windows.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const auto seconds = static_cast<uint64_t>(counter.QuadPart / Frequency);
    const auto rest = static_cast<uint64_t>(counter.QuadPart % Frequency);
    return seconds * 1'000'000'000u + rest * 1'000'000'000u / static_cast<uint64_t>(Frequency);
}

void* TSMP_System::AllocateBlock(size_t bytes) {
    // Whole pages of their own, committed and zeroed, returned to the system
    // when released.
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void TSMP_System::ReleaseBlock(void* block) {
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}

void TSMP_System::SetFailureWindow(void* window, uintptr_t timer) {
    const HWND handle = static_cast<HWND>(window);
    FailureTimer.store(timer);
    FailureWindowThread.store(handle ? GetWindowThreadProcessId(handle, nullptr) : 0);
    FailureWindow.store(handle);
}

void TSMP_System::ShowPendingFailure() {
    const HWND window = FailureWindow.load();
    if (!Claimed.load() || !window || GetCurrentThreadId() != FailureWindowThread.load())
        return;
    if (BoxThread.load() == GetCurrentThreadId())
        return; // its box is up already
    ShowFailedLine(window);
}

void TSMP_System::Fail(const char* line) {
    const DWORD self = GetCurrentThreadId();
    if (BoxThread.load() == self)
        EndNow();
    const bool first = !Claimed.exchange(true);
    if (first) {
        if (BeforeFail)
            BeforeFail();
        std::strncpy(FailedLine, line, sizeof FailedLine - 1);
        // For a console that started it; the user reads it in the box.
        std::fprintf(stderr, "%s\n", FailedLine);
        std::fflush(stderr);
        if (Failed)
            SetEvent(Failed);
    }
    const HWND window = FailureWindow.load();
    if (window && self == FailureWindowThread.load())
        ShowFailedLine(window);
    // Windows' own box for an escaping exception would offer to debug: the
    // box is the program's own, shown by the window's thread, which this
    // thread must not wait for (it may be waiting for this thread to end).
    if (first && !(window && PostMessageW(window, FailureMessage, 0, 0)))
        ShowFailedLine(nullptr);
    // Another thread tells the user and ends the process.
    for (;;)
        Sleep(INFINITE);
}

TSMP_System::TProcedure TSMP_System::SystemProcedure(const wchar_t* library, const char* name) {
    const HMODULE module = GetModuleHandleW(library);
    return module ? reinterpret_cast<TProcedure>(GetProcAddress(module, name)) : nullptr;
}
