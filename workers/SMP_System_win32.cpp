#include "SMP_System.h"

#include "SMP_AppInfo.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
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

// Set by the first thread to fail.
std::atomic<bool> Failing{false};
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
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

int TSMP_System::CreatorPriority() {
    return 0;
}

void TSMP_System::LowerCallingThread(int) {
    // Set to THREAD_PRIORITY_BELOW_NORMAL while it was suspended.
}

void TSMP_System::RaiseMainThread() {
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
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

void TSMP_System::Fail(const char* line) {
    if (Failing.exchange(true)) {
        // Another thread is telling the user and ending the process.
        for (;;)
            Sleep(INFINITE);
    }
    if (BeforeFail)
        BeforeFail();
    // For a console that started it, and for the user in a box of the
    // program's own: Windows' own box for an escaping exception would offer
    // to debug.
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    MessageBoxA(nullptr, line, SMP_APP_TITLE,
                MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
    ExitProcess(1);
}
