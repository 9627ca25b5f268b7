#include "SMP_Thread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free, "a published rate must never be torn");
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {
// Each block is a mapping of its own: no two workers' blocks share a cache
// line (or a page), and a worker's memory goes back to the system the moment
// it ends, where the C allocator would keep freed multi-megabyte buffers for
// later and the program would stay that much larger after every run change.
// The mapping's length is kept in the cache line in front of the block.
constexpr size_t BlockHeader = 64;

void* MapBlock(size_t bytes) {
    const size_t length = BlockHeader + bytes;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    *static_cast<size_t*>(mapping) = length;
    return static_cast<uint8_t*>(mapping) + BlockHeader;
}

void UnmapBlock(void* block) {
    if (!block)
        return;
    void* mapping = static_cast<uint8_t*>(block) - BlockHeader;
    munmap(mapping, *static_cast<const size_t*>(mapping));
}
} // namespace

void* (*TSMP_Thread::Allocate)(size_t) = MapBlock;
void (*TSMP_Thread::Release)(void*) = UnmapBlock;

TSMP_Thread::TSMP_Thread(const TSMP_Selection& selection, QObject* parent)
    : QThread(parent), Selection(selection) {
    // The creating thread's nice value; the body runs one step below it.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    CreatorNice = errno == 0 ? nice : 0;
    setStackSize(StackBytes);
}

TSMP_Thread::~TSMP_Thread() {
    // The owner stops a worker before destroying it; this only guards against a
    // QThread being destroyed while its body still runs.
    Terminate();
    wait();
}

void TSMP_Thread::Resume() {
    Starting = true;
    start();
    Starting = false;
    if (!isRunning() && !isFinished())
        throw std::runtime_error("The system could not create a worker thread");
}

int32_t TSMP_Thread::BufferKBFor(int32_t sizeCode) {
    return sizeCode >= 0 && sizeCode <= 5 ? 128 << sizeCode : 128;
}

uint32_t TSMP_Thread::MonotonicTick() {
    // The coarse clock is read from the vDSO without entering the kernel; its
    // few milliseconds of granularity are plenty for a one-second window.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void TSMP_Thread::SinePass(const TSMP_Work& work) {
    // The result goes to a volatile local: every sine is computed and stored.
    [[maybe_unused]] volatile double result;
    const int32_t count = work.BufferKB;
    for (int32_t i = 0; i < count; ++i)
        result = std::sin(i * 0.025);
}

void TSMP_Thread::EmptyPass(const TSMP_Work&) {}

void TSMP_Thread::LowerPriority() {
    // Linux ignores QThread priorities for ordinary threads, so the body sets
    // its own nice value: one step below its creator and never above normal,
    // so a raised window thread stays above its workers and they stay below
    // everything else. Raising a nice value needs no privilege.
    const int nice = std::max(CreatorNice + 1, 1);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void TSMP_Thread::OutOfMemory(const char* what, size_t bytes) {
    // One line and a plain exit status of 1: no abort, no core dump.
    std::fprintf(stderr, "smptest: out of memory: a worker could not allocate its %s (%zu bytes)\n",
                 what, bytes);
    std::fflush(stderr);
    _exit(1);
}

void TSMP_Thread::run() {
    Running.fetch_add(1, std::memory_order_relaxed);
    LowerPriority();

    const int32_t operation = Selection.Operation.load(std::memory_order_relaxed);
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

    const TSMP_Pass pass = PassFor(operation);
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

void TSMP_Thread::PassEnd(uint32_t now) {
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
        if (Selection.Operation.load(std::memory_order_relaxed) != SineCalculation)
            BytesPerSecond.store(static_cast<double>(static_cast<int64_t>(passes) *
                                                     static_cast<int64_t>(Work.BufferBytes)),
                                 std::memory_order_relaxed);
    }
}
