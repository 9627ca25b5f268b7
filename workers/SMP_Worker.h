// What both worker classes share: the selections they read, the pass loop with
// its once-a-second rate window, the buffers, and the sine kernel.
#pragma once

#include "SMP_System.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The window's Operation and MemorySize selections as the workers see them.
// Only the main thread writes them; a worker reads them when its body starts
// and keeps the kernel and the buffer size they chose for its whole life.
struct TSMP_Selection {
    std::atomic<int32_t> Operation{0};
    std::atomic<int32_t> MemorySize{3};
};

// What one pass of a kernel works on; owned by the worker for its body's life.
struct TSMP_Work {
    uint8_t* Buffer = nullptr;
    uint32_t* Histogram = nullptr; // 256 counters, one per byte value
    int32_t BufferKB = 0;
    size_t BufferBytes = 0;
};

// One pass of one operation.
using TSMP_Pass = void (*)(const TSMP_Work&);

// alignas: every worker object starts on its own cache line, so two workers
// never write to the same line.
class alignas(64) TSMP_Worker {
public:
    enum {
        SineCalculation,
        MemoryRead,
        MemoryWrite,
        MemoryReadWrite,
        MemoryHistogram,
        MemoryThreshold
    };

    // Created suspended: the body runs only after Resume().
    explicit TSMP_Worker(const TSMP_Selection& selection);
    virtual ~TSMP_Worker();
    TSMP_Worker(const TSMP_Worker&) = delete;
    TSMP_Worker& operator=(const TSMP_Worker&) = delete;

    // Starts the body on a thread of its own, one priority step below normal.
    // Throws TSMP_ThreadError when the system cannot create the thread; the
    // body never runs then. Once only.
    void Resume();
    // Asks the body to end before its next pass; the pass under way completes.
    void Terminate() { Terminated.store(true, std::memory_order_relaxed); }
    // Blocks until the body has returned (at once for a worker never
    // resumed). The acquire load pairs with the release store that ends the
    // body, so everything the body wrote is visibly done before the owner
    // reads or deletes the worker, also to a thread sanitizer.
    void WaitFor();
    // The stack the thread gets; a test sets one the system refuses.
    void SetStackSize(size_t bytes) { StackSize = bytes; }

    // Published once a second, read by the window without a lock.
    std::atomic<int32_t> CountPerSecond{0};
    std::atomic<double> BytesPerSecond{0.0};
    // The latest finished window as one value: its number since the body
    // started (1 for the first, 0 before it) and its count of passes, so a
    // reader can tell a new window from one it has already seen, and the
    // first window (which overlaps the start of the body and of whatever
    // started it) from the ones after it.
    std::atomic<uint64_t> Window{0};
    static uint64_t PackWindow(uint32_t number, int32_t count) {
        return static_cast<uint64_t>(number) << 32 | static_cast<uint32_t>(count);
    }
    static uint32_t WindowNumber(uint64_t window) { return static_cast<uint32_t>(window >> 32); }
    static int32_t WindowCount(uint64_t window) { return static_cast<int32_t>(window); }

    // Private bookkeeping of the running body; other threads may read it only
    // after WaitFor() has returned.
    int32_t Count = 0;
    int32_t Elapsed = 0;
    uint32_t Windows = 0; // windows finished
    uint32_t StartTime = 0;
    uint32_t StopTime = 0;

    // Buffer size in KB for a MemorySize code: 0..5 give 128..4096, anything else 128.
    static int32_t BufferKBFor(int32_t sizeCode);

    // The stack each worker thread gets: the body calls no deeper than a kernel
    // and the sine, so a small stack leaves address space for everything else.
    static constexpr uint32_t StackBytes = 256 * 1024;

    // Worker bodies running in this process right now.
    static int32_t RunningBodies() { return Running.load(std::memory_order_relaxed); }

    static void SinePass(const TSMP_Work& work);
    static void EmptyPass(const TSMP_Work& work);

    // Where the body gets its blocks; replaceable so a failure can be shown.
    static void* (*Allocate)(size_t bytes);
    static void (*Release)(void* block);

protected:
    // The kernel of this worker's code type for an operation code.
    virtual TSMP_Pass PassFor(int32_t operation) const = 0;
    // The millisecond tick read after every pass.
    virtual uint32_t Tick() { return TSMP_System::Tick(); }
    // The bookkeeping after a pass that ended at tick `now`.
    void PassEnd(uint32_t now);

    // The body: the buffers, then the passes until Terminate().
    void Run();

    const TSMP_Selection& Selection;
    TSMP_Work Work;
    // The operation whose kernel the body runs, taken when it starts: the
    // bytes it publishes are that kernel's, whatever the selection is by the
    // time a window ends.
    int32_t Operation = SineCalculation;

private:
    static void Body(void* worker);
    [[noreturn]] static void OutOfMemory(const char* what, size_t bytes);

    static inline std::atomic<int32_t> Running{0};

    std::atomic<bool> Terminated{false};
    std::atomic<bool> BodyEnded{false};
    int CreatorPriority = 0;
    size_t StackSize = StackBytes;
    TSMP_System::THandle Thread = 0;
};
