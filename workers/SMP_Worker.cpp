#include "SMP_Worker.h"
#include "SMP_AppInfo.h"
#include "SMP_Kernels.h"

#include <cstdio>

static_assert(std::atomic<uint64_t>::is_always_lock_free, "a published window must never be torn");

TSMP_Worker::TSMP_Worker(const TSMP_KernelSet& kernels, TSMP_Operation operation, int32_t bufferKB,
                         TSMP_WorkerSystem system)
    : FKernels(kernels), FOperation(operation), FBufferKB(bufferKB), System(system),
      CreatorPriority(TSMP_System::CreatorPriority()) {}

TSMP_Worker::~TSMP_Worker() {
    // The owner stops a worker before destroying it; this only guards against
    // a worker being destroyed while its body still runs. Nothing the body
    // uses is torn down before it has ended.
    Terminate();
    WaitFor();
}

void TSMP_Worker::Resume() {
    if (Thread)
        return;
    Thread = TSMP_System::StartThread(Body, this, System.StackBytes);
}

void TSMP_Worker::WaitFor() {
    if (!Thread)
        return;
    TSMP_System::JoinThread(Thread);
    Thread = 0;
}

void TSMP_Worker::Body(void* worker) {
    static_cast<TSMP_Worker*>(worker)->Run();
}

void TSMP_Worker::OutOfMemory(const char* what, size_t bytes) {
    char line[128];
    std::snprintf(line, sizeof line,
                  SMP_APP_NAME ": out of memory: a worker could not allocate its %s (%zu bytes)",
                  what, bytes);
    TSMP_System::Fail(line);
}

void TSMP_Worker::Run() {
    TSMP_System::LowerCallingThread(CreatorPriority);
#if defined(__x86_64__)
    // A thread starts with a copy of its creator's registers, and the
    // window's thread may have the upper halves of its YMM registers in use
    // (Qt's AVX2 drawing): a body that inherited that state would pay a merge
    // on every SSE instruction for its whole life. Nothing the body runs uses
    // 256-bit registers, so one clear here lasts (what it cost:
    // docs/measurements.md, "The first calibration").
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
#endif

    Work.BufferKB = FBufferKB;
    Work.BufferBytes = static_cast<size_t>(FBufferKB) * 1024;
    Work.Buffer = static_cast<uint8_t*>(System.Allocate(Work.BufferBytes));
    if (!Work.Buffer)
        OutOfMemory("buffer", Work.BufferBytes);
    for (size_t i = 0; i < Work.BufferBytes; ++i)
        Work.Buffer[i] = static_cast<uint8_t>(i);

    Work.Histogram = static_cast<uint32_t*>(System.Allocate(256 * sizeof(uint32_t)));
    if (!Work.Histogram)
        OutOfMemory("histogram", 256 * sizeof(uint32_t));

    Passes(FKernels.For(FOperation));

    System.Release(Work.Histogram);
    Work.Histogram = nullptr;
    System.Release(Work.Buffer);
    Work.Buffer = nullptr;
}

void TSMP_Worker::Passes(TSMP_Pass pass) {
    // A turn of the loop is the termination test, the pass and two counters:
    // the passes of the window, and those left before the next clock reading.
    // The clock is read every `stride` passes, so that readings come
    // ReadMinNs to ReadMaxNs apart whatever a pass or a reading costs; a
    // window ends at the first reading a second or more after its start.
    uint64_t start = System.Clock(); // the window's start
    uint64_t latest = start;         // the latest reading
    uint32_t windows = 0;
    uint32_t stride = 1;
    uint32_t left = 1;
    int32_t count = 0;
    while (!Terminated.load(std::memory_order_relaxed)) {
        pass(Work);
        ++count;
        if (--left != 0)
            continue;

        const uint64_t now = System.Clock();
        const auto sinceLatest = static_cast<int64_t>(now - latest);
        const auto elapsed = static_cast<int64_t>(now - start);
        latest = now;
        if (sinceLatest >= 0 && sinceLatest < ReadMinNs && stride < MaxStride)
            stride *= 2;
        else if (sinceLatest > ReadMaxNs && stride > 1)
            stride /= 2;
        left = stride;
        if (elapsed < 0) {
            // The clock went backwards: start the window afresh, publish nothing.
            start = now;
            count = 0;
        } else if (elapsed >= static_cast<int64_t>(WindowNs)) {
            Window.store(PackWindow(++windows, count), std::memory_order_relaxed);
            start = now;
            count = 0;
        }
    }
}
