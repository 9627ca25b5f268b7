// The worker: one thread that runs one kernel pass after pass over a buffer of
// its own and publishes, once a second, how many passes it completed.
#pragma once

#include "SMP_System.h"
#include "SMP_Workload.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A monotonic clock in nanoseconds. The body reads it through this pointer,
// a few times every millisecond and never per pass, so a test or a benchmark
// can run a worker on a clock of its own.
struct TSMP_Clock {
    uint64_t (*Read)(void* context) = System;
    void* Context = nullptr;

    uint64_t operator()() const { return Read(Context); }
    static uint64_t System(void*) { return TSMP_System::Nanoseconds(); }
};

// What a worker takes from the system besides its thread: the clock its body
// reads, where the body gets its two blocks (buffer and histogram) and gives
// them back, and its thread's stack. The defaults are the program's; a test
// or a benchmark builds workers on others.
struct TSMP_WorkerSystem {
    TSMP_Clock Clock;
    void* (*Allocate)(size_t bytes) = TSMP_System::AllocateBlock;
    void (*Release)(void* block) = TSMP_System::ReleaseBlock;
    // The body calls no deeper than a kernel and the sine, so a small stack
    // leaves address space for everything else.
    size_t StackBytes = 256 * 1024;
};

// alignas: every worker object starts on its own cache line, so two workers
// never write to the same line.
class alignas(64) TSMP_Worker {
public:
    // A suspended worker running `kernels`' pass for `operation` over a
    // buffer of `bufferKB` KB: the body runs only after Resume().
    TSMP_Worker(const TSMP_KernelSet& kernels, TSMP_Operation operation, int32_t bufferKB,
                TSMP_WorkerSystem system = {});
    // Asks the body to end and waits for it: the owner normally stops a
    // worker first.
    ~TSMP_Worker();
    TSMP_Worker(const TSMP_Worker&) = delete;
    TSMP_Worker& operator=(const TSMP_Worker&) = delete;

    // Starts the body on a thread of its own, one priority step below normal.
    // Throws TSMP_ThreadError when the system cannot create the thread; the
    // body never runs then. Once only.
    void Resume();
    // Asks the body to end before its next pass; the pass under way completes.
    void Terminate() { Terminated.store(true, std::memory_order_relaxed); }
    // Blocks until the body has returned (at once for a worker never
    // resumed). The join orders the body's end before the return, so
    // everything the body wrote is visibly done before the owner reads or
    // deletes the worker, also to a thread sanitizer.
    void WaitFor();

    // The latest finished rate window, published by the body and read by the
    // window's thread without a lock, as one value: its number since the body
    // started (1 for the first, 0 before it) and its count of passes. A
    // reader so tells a new window from one it has already seen, and the
    // first window (which overlaps the start of the body and of whatever
    // started it) from the ones after it. A window lasts one second, to
    // within the clock readings' spacing (at most ReadMaxNs, or one pass when
    // a pass is longer); its count is published as it is, not scaled.
    std::atomic<uint64_t> Window{0};
    static uint64_t PackWindow(uint32_t number, int32_t count) {
        return static_cast<uint64_t>(number) << 32 | static_cast<uint32_t>(count);
    }
    static uint32_t WindowNumber(uint64_t window) { return static_cast<uint32_t>(window >> 32); }
    static int32_t WindowCount(uint64_t window) { return static_cast<int32_t>(window); }

    // What the worker runs, fixed when it is built.
    TSMP_Operation Operation() const { return FOperation; }
    int32_t BufferKB() const { return FBufferKB; }
    const TSMP_KernelSet& Kernels() const { return FKernels; }
    // The bytes one pass moves: the buffer's, for every operation but the
    // sine, which touches no buffer (0). Bytes per second are a window's
    // passes times this.
    int64_t BytesPerPass() const {
        return FOperation == TSMP_Operation::SineCalculation ? 0 : int64_t{FBufferKB} * 1024;
    }

    // The rate window's timing: the clock is read every Stride passes, and
    // Stride is doubled while readings come less than ReadMinNs apart and
    // halved while they come more than ReadMaxNs apart, so they settle 100
    // to 200 us apart: a reading of 100 ns (the performance counter under
    // Wine) then costs at most 0.1 % of the time, one of 2 us 2 %.
    static constexpr uint64_t WindowNs = 1'000'000'000;
    static constexpr int64_t ReadMinNs = 100'000;
    static constexpr int64_t ReadMaxNs = 200'000;
    static constexpr uint32_t MaxStride = 1u << 20;

private:
    static void Body(void* worker);
    void Run();
    // The body's passes until Terminate(), timed by the clock.
    void Passes(TSMP_Pass pass);
    [[noreturn]] static void OutOfMemory(const char* what, size_t bytes);

    const TSMP_KernelSet& FKernels;
    const TSMP_Operation FOperation;
    const int32_t FBufferKB;
    const TSMP_WorkerSystem System;
    TSMP_Work Work;

    std::atomic<bool> Terminated{false};
    int CreatorPriority = 0;
    TSMP_System::THandle Thread = 0;
};
