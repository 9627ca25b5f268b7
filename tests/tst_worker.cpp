// The worker's body on a real thread, with a scripted clock: its rate window,
// what it publishes, how it starts and stops, its priority and its failure.
#include "SMP_CompiledKernels.h"
#include "address_space_cap.h"
#include "child_program.h"

#include <doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#endif

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__)
// Whether the upper halves of the calling thread's YMM registers are in use
// (XINUSE bit 2, read with XGETBV 1): while they are, every SSE instruction
// of the sine loop pays for a state merge. -1 where the processor cannot say.
int UpperYmmInUse() {
    if (!__builtin_cpu_supports("avx"))
        return -1;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) || !(eax & (1u << 2)))
        return -1;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return static_cast<int>((low >> 2) & 1);
}
#endif

// A worker whose clock reads from a script: the first tick starts the window,
// each further tick ends a pass. After the last one it asks itself to stop.
class TScriptedWorker : public TSMP_CompiledWorker {
public:
    TScriptedWorker(const TSMP_Selection& selection, std::vector<uint32_t> ticks)
        : TSMP_CompiledWorker(selection), Ticks(std::move(ticks)) {}
    ~TScriptedWorker() override { WaitFor(); }

    std::vector<uint32_t> Ticks;
    std::function<void(size_t call)> BeforeTick; // runs before tick number `call` is read
    TSMP_Pass Pass = EmptyPass;
    mutable int32_t OperationTaken = -100;
    size_t TicksRead() const { return Calls; }
    const TSMP_Work& Blocks() const { return Work; }

protected:
    TSMP_Pass PassFor(int32_t operation) const override {
        OperationTaken = operation;
        return Pass;
    }
    uint32_t Tick() override {
        const size_t call = Calls++;
        if (BeforeTick)
            BeforeTick(call);
        if (call + 1 >= Ticks.size())
            Terminate();
        return Ticks[std::min(call, Ticks.size() - 1)];
    }

private:
    size_t Calls = 0;
};

std::vector<uint32_t> Ramp(uint32_t start, uint32_t passes) {
    std::vector<uint32_t> ticks{start};
    for (uint32_t i = 1; i <= passes; ++i)
        ticks.push_back(start + i);
    return ticks;
}

// Replaces the worker's allocator for one test and records what it did.
struct TAllocationLog {
    TAllocationLog() {
        Current = this;
        TSMP_Worker::Allocate = [](size_t bytes) -> void* {
            Current->Sizes.push_back(bytes);
            void* block = std::malloc(bytes);
            Current->Blocks.push_back(block);
            return block;
        };
        TSMP_Worker::Release = [](void* block) {
            // The buffer is the first block; when it goes, check it was filled.
            if (block == Current->Blocks.at(0)) {
                const auto* bytes = static_cast<const uint8_t*>(block);
                Current->BufferWasFilled = true;
                for (size_t i = 0; i < Current->Sizes.at(0); ++i)
                    if (bytes[i] != static_cast<uint8_t>(i))
                        Current->BufferWasFilled = false;
            }
            Current->Released.push_back(block);
            std::free(block);
        };
    }
    ~TAllocationLog() {
        TSMP_Worker::Allocate = SavedAllocate;
        TSMP_Worker::Release = SavedRelease;
    }
    TAllocationLog(const TAllocationLog&) = delete;
    TAllocationLog& operator=(const TAllocationLog&) = delete;

    static inline TAllocationLog* Current = nullptr;
    void* (*SavedAllocate)(size_t) = TSMP_Worker::Allocate;
    void (*SavedRelease)(void*) = TSMP_Worker::Release;
    std::vector<size_t> Sizes;
    std::vector<void*> Blocks;
    std::vector<void*> Released;
    bool BufferWasFilled = false;
};

std::atomic<int> PassesRun{0};
TSMP_Worker* StopOnThirdPass = nullptr;

} // namespace

TEST_CASE("the millisecond tick moves in steps small against a one-second window") {
    // A clock that advances in steps of 10 to 16 ms (Windows' GetTickCount)
    // would put an error of one to 1.6 percent into every rate window. The
    // smallest step seen between distinct readings is the clock's own (a
    // reading thread that was not scheduled for a while only sees larger
    // ones).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint32_t previous = TSMP_System::Tick();
    int32_t smallest = INT32_MAX;
    bool backwards = false;
    for (int steps = 0; steps < 40 && std::chrono::steady_clock::now() < limit;) {
        const uint32_t now = TSMP_System::Tick();
        const auto step = static_cast<int32_t>(now - previous);
        backwards = backwards || step < 0;
        if (step > 0) {
            smallest = std::min(smallest, step);
            ++steps;
        }
        previous = now;
    }
    CHECK_FALSE(backwards);
    CHECK(smallest <= 4);
}

TEST_CASE("buffer sizes for the MemorySize codes") {
    const int32_t rows[][2] = {{0, 128},  {1, 256},  {2, 512}, {3, 1024},
                               {4, 2048}, {5, 4096}, {6, 128}, {-1, 128}};
    for (const auto& row : rows) {
        INFO("code ", row[0]);
        CHECK(TSMP_Worker::BufferKBFor(row[0]) == row[1]);
    }
}

TEST_CASE("the rate window: what a worker publishes after each second of passes") {
    const double bytes4096K = 4194304.0;
    using T = std::vector<uint32_t>;
    const struct {
        const char* Name;
        int32_t Operation;
        int32_t SizeCode;
        std::vector<uint32_t> Ticks;
        int ChangeAtTick; // -1: the Operation selection stays
        int32_t ChangeTo;
        int32_t CountPerSecond;
        double BytesPerSecond;
        int32_t CountLeft;
        uint32_t Windows; // windows finished: the number the latest one carries
    } rows[] = {
        {"999 ms is not yet a window", 1, 0, T{0, 500, 999}, -1, 0, 0, 0.0, 2, 0},
        {"closes at the first pass end at 1000 ms", 1, 0, T{0, 500, 999, 1000}, -1, 0, 3,
         3 * 131072.0, 0, 1},
        {"a long pass stretches the window", 1, 0, T{0, 400, 1700, 1800}, -1, 0, 2, 2 * 131072.0, 1,
         1},
        {"backwards clock restarts and publishes nothing", 1, 0, T{1000, 1500, 900, 1899}, -1, 0, 0,
         0.0, 1, 0},
        {"after a restart the window runs from the new start", 1, 0, T{1000, 1500, 900, 1899, 1900},
         -1, 0, 2, 2 * 131072.0, 0, 1},
        {"tick wrapping past 0xFFFFFFFF", 1, 0, T{0xFFFFFE00u, 0xFFFFFFFFu, 0x100, 0x1E7, 0x1E8},
         -1, 0, 4, 4 * 131072.0, 0, 1},
        {"1000 passes of 4096K", 1, 5, Ramp(0, 1000), -1, 0, 1000, 1000 * bytes4096K, 0, 1},
        {"stopped within the first second", 1, 5, Ramp(0, 999), -1, 0, 0, 0.0, 999, 0},
        {"sine publishes no bytes", 0, 5, Ramp(0, 1000), -1, 0, 1000, 0.0, 0, 1},
        // A new Operation selection reaches a running worker before the run
        // changes; what it publishes stays that of the kernel it ran.
        {"Operation switched to sine during the window: the read's bytes", 1, 5, Ramp(0, 1000), 500,
         0, 1000, 1000 * bytes4096K, 0, 1},
        {"Operation switched to sine as the window ends: the read's bytes", 1, 5, Ramp(0, 1000),
         1000, 0, 1000, 1000 * bytes4096K, 0, 1},
        {"Operation switched from sine as the window ends: still no bytes", 0, 5, Ramp(0, 1000),
         1000, 2, 1000, 0.0, 0, 1},
        {"the second window carries number 2 and its own count", 1, 0, T{0, 1000, 1500, 1999, 2000},
         -1, 0, 3, 3 * 131072.0, 0, 2},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        TSMP_Selection selection;
        selection.Operation = row.Operation;
        selection.MemorySize = row.SizeCode;
        TScriptedWorker worker(selection, row.Ticks);
        worker.BeforeTick = [&](size_t call) {
            if (int(call) == row.ChangeAtTick)
                selection.Operation = row.ChangeTo;
        };
        worker.Resume();
        worker.WaitFor();

        CHECK(worker.OperationTaken == row.Operation); // the kernel is chosen at the start
        CHECK(worker.CountPerSecond.load() == row.CountPerSecond);
        CHECK(worker.BytesPerSecond.load() == row.BytesPerSecond);
        CHECK(worker.Count == row.CountLeft);
        // The numbered window says the same as CountPerSecond.
        CHECK(TSMP_Worker::WindowNumber(worker.Window.load()) == row.Windows);
        CHECK(TSMP_Worker::WindowCount(worker.Window.load()) == row.CountPerSecond);
    }
}

TEST_CASE("a worker's body starts with clean vector state") {
#if defined(__x86_64__)
    if (UpperYmmInUse() < 0) {
        MESSAGE("skipped: the processor cannot tell whether the YMM upper halves are in use");
        return;
    }
    // The window's thread leaves 256-bit state behind now and then (AVX2
    // drawing); a new thread starts with a copy of its creator's registers,
    // and a sine loop in such a thread ran 19 times slower.
    TSMP_Selection selection;
    selection.MemorySize = 0;
    TScriptedWorker worker(selection, {0, 1});
    std::atomic<int> inBody{-2};
    worker.BeforeTick = [&](size_t call) {
        if (call == 0)
            inBody = UpperYmmInUse();
    };
    // The upper halves put in use and seen in use in one go, right before
    // the thread is made: a call in between may clear them again (one did in
    // the address sanitizer build).
    unsigned low = 0, high = 0;
    __asm__ volatile("vcmpeqps %%ymm0, %%ymm0, %%ymm0\n\txgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(1)
                     : "xmm0");
    worker.Resume();
    __asm__ volatile("vzeroupper");
    worker.WaitFor();
    REQUIRE(((low >> 2) & 1) == 1);
    CHECK(inBody.load() == 0);
#else
    MESSAGE("skipped: only x86-64 has YMM registers");
#endif
}

TEST_CASE("a worker terminated before its start still runs its body once, without a pass") {
    TAllocationLog log;
    TSMP_Selection selection; // MemorySize 3: 1024K
    TScriptedWorker worker(selection, {0, 1, 2});
    worker.Pass = [](const TSMP_Work&) { ++PassesRun; };
    PassesRun = 0;
    worker.Terminate();
    worker.Resume();
    worker.WaitFor();

    CHECK(TSMP_Worker::RunningBodies() == 0);
    CHECK(log.Sizes == std::vector<size_t>{1048576, 1024});
    CHECK(log.BufferWasFilled);
    // Histogram first, then the buffer, and nothing left behind.
    REQUIRE(log.Blocks.size() == 2);
    CHECK(log.Released == std::vector<void*>{log.Blocks[1], log.Blocks[0]});
    CHECK(worker.Blocks().Buffer == nullptr);
    CHECK(worker.Blocks().Histogram == nullptr);
    CHECK(PassesRun.load() == 0);
    CHECK(worker.Count == 0);
    CHECK(worker.CountPerSecond.load() == 0);
}

TEST_CASE("a termination during a pass counts that pass only") {
    TSMP_Selection selection;
    selection.MemorySize = 0;
    // A clock that never moves and never stops the worker by itself.
    TScriptedWorker worker(selection, std::vector<uint32_t>(1000000, 0));
    worker.Pass = [](const TSMP_Work&) {
        if (++PassesRun == 3)
            StopOnThirdPass->Terminate(); // arrives in the middle of pass 3
    };
    PassesRun = 0;
    StopOnThirdPass = &worker;
    worker.Resume();
    worker.WaitFor();
    CHECK(PassesRun.load() == 3);
    CHECK(worker.Count == 3);
}

#ifdef _WIN32
TEST_CASE("a worker runs one priority step below normal") {
    TSMP_Selection selection;
    TScriptedWorker worker(selection, {0});
    int seen = 99;
    worker.BeforeTick = [&](size_t) { seen = GetThreadPriority(GetCurrentThread()); };
    worker.Resume();
    worker.WaitFor();
    CHECK(seen == THREAD_PRIORITY_BELOW_NORMAL);
}
#else
TEST_CASE("a worker's nice value is one step below its creator's, never above normal") {
    const auto threadNice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const struct {
        const char* Name;
        int CreatorNice;
        int WorkerNice;
    } rows[] = {
        {"creator at 0", 0, 1},
        {"creator lowered to 3", 3, 4},
        {"creator raised to -5: workers stay below normal", -5, 1},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        int seenCreator = 99, seenWorker = 99;
        bool permitted = true;
        // A thread of its own, so the nice values of the test runner stay as they are.
        std::thread creator([&] {
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), row.CreatorNice) != 0) {
                permitted = false;
                return;
            }
            seenCreator = threadNice();
            TSMP_Selection selection;
            TScriptedWorker worker(selection, {0});
            worker.BeforeTick = [&](size_t) { seenWorker = threadNice(); };
            worker.Resume();
            worker.WaitFor();
        });
        creator.join();
        if (!permitted) {
            MESSAGE("skipped: raising a thread's priority needs privileges this user lacks");
            continue;
        }
        CHECK(seenCreator == row.CreatorNice);
        CHECK(seenWorker == row.WorkerNice);
    }
}
#endif

TEST_CASE("Resume reports a thread the system cannot create, and the body never runs") {
    TSMP_Selection selection;
    TScriptedWorker worker(selection, {0});
    bool thrown = false;
    std::string what;
    {
        // A stack larger than the address space this process may still take.
        TAddressSpaceCap cap;
        if (!cap.Lowered) {
            MESSAGE("skipped: ", std::string(cap.Reason));
            return;
        }
        worker.SetStackSize(0xFFFF0000u);
        try {
            worker.Resume();
        } catch (const TSMP_ThreadError& error) {
            thrown = true;
            what = error.what();
        }
    }
    CHECK(thrown);
    CHECK(what == "The system could not create a worker thread");
    worker.WaitFor(); // returns at once: there is no thread
    CHECK(worker.TicksRead() == 0);
    CHECK(TSMP_Worker::RunningBodies() == 0);
}

#ifndef _WIN32
// On Windows the worker also shows the line in a message box, which no test
// here can dismiss.
TEST_CASE("a worker out of memory ends the process with status 1 and one line on stderr") {
    for (const char* failing : {"buffer", "histogram"}) {
        INFO(std::string(failing));
        const TChildResult child = TChildProgram::Run(OOM_CHILD, {failing});
        REQUIRE(child.Started);
        CHECK(child.Exited); // no abort, no core, not killed for taking too long
        CHECK(child.Status == 1);
        INFO("stderr: ", child.Error);
        CHECK(std::count(child.Error.begin(), child.Error.end(), '\n') == 1);
        CHECK(child.Error.rfind("smptest: out of memory:", 0) == 0);
        CHECK(child.Error.find(failing) != std::string::npos);
    }
}

TEST_CASE("workers out of memory at the same moment: one whole line, status 1") {
    // Four workers whose buffers are refused in the same instant all fail at
    // once; the first ends the process and the others write nothing. Run a
    // number of times, as the threads meet differently each time.
    const std::string line =
        "smptest: out of memory: a worker could not allocate its buffer (1048576 bytes)\n";
    for (int run = 0; run < 20; ++run) {
        INFO("run ", run);
        const TChildResult child = TChildProgram::Run(OOM_CHILD, {"buffers together"});
        REQUIRE(child.Started);
        CHECK(child.Exited);
        CHECK(child.Status == 1);
        CHECK(child.Error == line);
    }
}
#endif
