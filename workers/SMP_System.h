// What the workers and the run controller take from the operating system:
// threads, a fine monotonic clock, whole-page memory blocks and thread
// priorities. One implementation per system: SMP_System_posix.cpp and
// SMP_System_win32.cpp; the build compiles the one of its target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The system refused a thread: its body never runs.
class TSMP_ThreadError : public std::runtime_error {
public:
    TSMP_ThreadError() : std::runtime_error("The system could not create a worker thread") {}
};

class TSMP_System {
public:
    // A running thread of the system; 0 for none.
    using THandle = uintptr_t;

    // Starts `body(argument)` on a new thread with `stackBytes` of stack, one
    // priority step below normal (Windows: created suspended, set to
    // THREAD_PRIORITY_BELOW_NORMAL and kept off the power throttling of
    // execution speed, then resumed). Throws TSMP_ThreadError
    // when the system refuses it; the body has not run then.
    static THandle StartThread(void (*body)(void*), void* argument, size_t stackBytes);
    // Blocks until the thread's body has returned, then releases the thread.
    static void JoinThread(THandle thread);

    // The priority a starting body takes, from what its creator's priority
    // is when it is created (Linux: nice values, one step below the creator
    // and never above normal; Windows: set before the body runs already).
    static int CreatorPriority();
    static void LowerCallingThread(int creatorPriority);
    // The window's thread above the workers, as far as the system lets this
    // user (Linux: its nice value lowered where that is allowed; Windows: the
    // thread at time-critical in a process left in its normal class, and the
    // process kept off the power throttling of execution speed).
    static void RaiseMainThread();

    // Nanoseconds from a fine monotonic clock (Linux: CLOCK_MONOTONIC, read
    // in the vDSO without a system call; Windows: the performance counter).
    // A worker reads it a few times every millisecond, never per pass.
    static uint64_t Nanoseconds();

    // A zeroed block of whole pages of its own, returned to the system when
    // released; null when the system has no memory for it.
    static void* AllocateBlock(size_t bytes);
    static void ReleaseBlock(void* block);

    // Ends the process at once with status 1 after telling the user `line`
    // (Linux: on stderr, with no abort and no core dump; Windows: also in a
    // message box, see SetFailureWindow). From any thread, and on Linux from a
    // signal handler: when several threads fail at once, the first writes its
    // whole line and ends the process, and the others wait for that end
    // without a word. Windows: a thread that fails again while it shows the
    // box (its modal loop runs the window's events) ends the process with
    // status 1 at once.
    [[noreturn]] static void Fail(const char* line);
    // Run by the first failing thread before its line is written: a window
    // that holds stderr back while it starts puts it back here. Only calls
    // that are safe in a signal handler; set before any other thread exists.
    static inline void (*BeforeFail)() = nullptr;

#if defined(_WIN32)
    // Windows: the window whose thread shows a failure, in one box the window
    // owns, with the window's `timer` stopped first (no tick runs under the
    // box). A failure on any other thread is posted to the window as
    // FailureMessage and that thread waits for the end; the window's thread
    // shows it from ShowPendingFailure, or at once when it is waiting for a
    // worker to end. Null (the window gone): each failing thread shows an
    // unowned box of its own.
    static void SetFailureWindow(void* window, uintptr_t timer);
    static constexpr unsigned FailureMessage = 0x8000 + 0x40; // WM_APP + 64
    // On the failure window's thread: the failure of another thread, if one
    // is pending, shown and the process ended; returns when none is.
    static void ShowPendingFailure();

    // Windows: a function of a system library the process has loaded
    // (L"kernel32.dll", L"user32.dll") that an older Windows lacks, looked up
    // by name; null where it is missing, so the caller goes on without it.
    template <typename TFunction>
    static TFunction SystemFunction(const wchar_t* library, const char* name) {
        return reinterpret_cast<TFunction>(SystemProcedure(library, name));
    }
    // The same untyped: a void (*)() converts to any function pointer type.
    using TProcedure = void (*)();
    static TProcedure SystemProcedure(const wchar_t* library, const char* name);
#endif
};
