#include "SMP_Worker.h"
#include "SMP_AppInfo.h"
#include "SMP_Sine.h"

#include <cmath>
#include <cstdio>

static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free, "a published rate must never be torn");
static_assert(std::atomic<uint64_t>::is_always_lock_free);

void* (*TSMP_Worker::Allocate)(size_t) = TSMP_System::AllocateBlock;
void (*TSMP_Worker::Release)(void*) = TSMP_System::ReleaseBlock;

TSMP_Worker::TSMP_Worker(const TSMP_Selection& selection)
    : Selection(selection), CreatorPriority(TSMP_System::CreatorPriority()) {}

TSMP_Worker::~TSMP_Worker() {
    // The owner stops a worker before destroying it; this only guards against
    // a worker being destroyed while its body still runs.
    Terminate();
    WaitFor();
}

void TSMP_Worker::Resume() {
    if (Thread)
        return;
    Thread = TSMP_System::StartThread(Body, this, StackSize);
}

void TSMP_Worker::WaitFor() {
    if (!Thread)
        return;
    TSMP_System::JoinThread(Thread);
    Thread = 0;
    (void)BodyEnded.load(std::memory_order_acquire);
}

void TSMP_Worker::Body(void* worker) {
    static_cast<TSMP_Worker*>(worker)->Run();
}

int32_t TSMP_Worker::BufferKBFor(int32_t sizeCode) {
    return sizeCode >= 0 && sizeCode <= 5 ? 128 << sizeCode : 128;
}

void TSMP_Worker::SinePass(const TSMP_Work& work) {
    // The result goes to a volatile local: every sine is computed and stored.
    [[maybe_unused]] volatile double result;
    const int32_t count = work.BufferKB;
    for (int32_t i = 0; i < count; ++i)
#if defined(_WIN32)
        result = SMP_Sine(i * 0.025); // the system's SSE2 sine (SMP_Sine.h)
#else
        result = std::sin(i * 0.025);
#endif
}

void TSMP_Worker::EmptyPass(const TSMP_Work&) {}

void TSMP_Worker::OutOfMemory(const char* what, size_t bytes) {
    char line[128];
    std::snprintf(line, sizeof line,
                  SMP_APP_NAME ": out of memory: a worker could not allocate its %s (%zu bytes)",
                  what, bytes);
    TSMP_System::Fail(line);
}

void TSMP_Worker::Run() {
    Running.fetch_add(1, std::memory_order_relaxed);
    TSMP_System::LowerCallingThread(CreatorPriority);
#if defined(__x86_64__)
    // A thread starts with a copy of its creator's registers. The window's
    // thread now and then has the upper halves of its YMM registers in use
    // (Qt's AVX2 drawing), and a body that inherited that state paid a merge
    // on every SSE instruction for its whole life: the sine ran 19 times
    // slower in the first run after start-up than in later ones. Nothing the
    // body runs uses 256-bit registers, so one clear here lasts.
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
#endif

    Operation = Selection.Operation.load(std::memory_order_relaxed);
    Work.BufferKB = BufferKBFor(Selection.MemorySize.load(std::memory_order_relaxed));
    Work.BufferBytes = static_cast<size_t>(Work.BufferKB) * 1024;

    Work.Buffer = static_cast<uint8_t*>(Allocate(Work.BufferBytes));
    if (!Work.Buffer)
        OutOfMemory("buffer", Work.BufferBytes);
    for (size_t i = 0; i < Work.BufferBytes; ++i)
        Work.Buffer[i] = static_cast<uint8_t>(i);

    Work.Histogram = static_cast<uint32_t*>(Allocate(256 * sizeof(uint32_t)));
    if (!Work.Histogram)
        OutOfMemory("histogram", 256 * sizeof(uint32_t));

    const TSMP_Pass pass = PassFor(Operation);
    StartTime = Tick();
    while (!Terminated.load(std::memory_order_relaxed)) {
        pass(Work);
        PassEnd(Tick());
    }

    Release(Work.Histogram);
    Work.Histogram = nullptr;
    Release(Work.Buffer);
    Work.Buffer = nullptr;
    Running.fetch_sub(1, std::memory_order_relaxed);
    // Hands the worker over to whoever returns from WaitFor().
    BodyEnded.store(true, std::memory_order_release);
}

void TSMP_Worker::PassEnd(uint32_t now) {
    ++Count;
    StopTime = now;
    Elapsed = static_cast<int32_t>(StopTime - StartTime);
    if (Elapsed < 0) {
        // The clock went backwards: start the window afresh, publish nothing.
        Elapsed = 0;
        StartTime = StopTime;
        Count = 0;
    }
    if (Elapsed >= 1000) {
        StartTime = StopTime;
        const int32_t passes = Count;
        CountPerSecond.store(passes, std::memory_order_relaxed);
        Window.store(PackWindow(++Windows, passes), std::memory_order_relaxed);
        Count = 0;
        if (Operation != SineCalculation)
            BytesPerSecond.store(static_cast<double>(static_cast<int64_t>(passes) *
                                                     static_cast<int64_t>(Work.BufferBytes)),
                                 std::memory_order_relaxed);
    }
}
