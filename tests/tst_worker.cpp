// The worker's body on a real thread, with a scripted or a simulated clock:
// what it is built from, its rate window and when it reads the clock, what
// it publishes, how it starts and stops, its priority and its failure.
#include "SMP_Kernels.h"
#include "SMP_Selection.h"
#include "SMP_Worker.h"
#include "address_space_cap.h"
#include "built_program.h"
#include "live_blocks.h"

#include <doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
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

constexpr uint64_t Ms = 1'000'000; // nanoseconds

// A case this build or machine cannot show ends before its first check,
// saying why. Each case that may skip is a ctest entry of its own
// (tests/CMakeLists.txt), which ctest reports as skipped when it does.
#define SMP_SKIP(...)                                                                              \
    do {                                                                                           \
        MESSAGE("skipped: ", __VA_ARGS__);                                                         \
        return;                                                                                    \
    } while (false)

// A clock that reads from a script: the first reading starts the window; as
// long as readings come more than TSMP_Worker::ReadMaxNs apart the worker
// reads after every pass, so each further reading ends a pass. At the last
// reading it asks its worker to stop.
struct TScript {
    std::vector<uint64_t> Ticks;                 // nanoseconds
    std::function<void(size_t call)> BeforeRead; // runs before reading number `call`
    TSMP_Worker* Worker = nullptr;
    size_t Calls = 0;

    static uint64_t Read(void* context) {
        auto& script = *static_cast<TScript*>(context);
        const size_t call = script.Calls++;
        if (script.BeforeRead)
            script.BeforeRead(call);
        if (call + 1 >= script.Ticks.size())
            script.Worker->Terminate();
        return script.Ticks[std::min(call, script.Ticks.size() - 1)];
    }
};

std::vector<uint64_t> InMs(std::initializer_list<uint64_t> ms) {
    std::vector<uint64_t> ticks;
    for (uint64_t each : ms)
        ticks.push_back(each * Ms);
    return ticks;
}

std::vector<uint64_t> Ramp(uint64_t start, uint64_t passes) {
    std::vector<uint64_t> ticks{start};
    for (uint64_t i = 1; i <= passes; ++i)
        ticks.push_back(start + i * Ms);
    return ticks;
}

std::atomic<int> PassesRun{0};
TSMP_Worker* StopOnThirdPass = nullptr;

void CountedPass(const TSMP_Work&) {
    ++PassesRun;
}

// A kernel set whose every operation is `pass`.
TSMP_KernelSet AllPasses(TSMP_Pass pass) {
    TSMP_KernelSet set{};
    for (TSMP_Pass& each : set.Passes)
        each = pass;
    return set;
}

// A worker of the compiled kernels on a script of its own, its blocks from
// `system` (the program's, counted, unless a test gives its own).
struct TScriptedWorker {
    TScriptedWorker(std::vector<uint64_t> ticks, const TSMP_KernelSet& kernels = Counted,
                    TSMP_Operation operation = TSMP_Operation::MemoryRead, int32_t bufferKB = 128,
                    TSMP_WorkerSystem system = TLiveBlocks::System())
        : Script{std::move(ticks), {}, nullptr, 0},
          Worker(kernels, operation, bufferKB, WithClock(system, {TScript::Read, &Script})) {
        Script.Worker = &Worker;
    }
    static TSMP_WorkerSystem WithClock(TSMP_WorkerSystem system, TSMP_Clock clock) {
        system.Clock = clock;
        return system;
    }
    static inline const TSMP_KernelSet Counted = AllPasses(CountedPass);

    TScript Script;
    TSMP_Worker Worker;
};

// An allocator for the workers of one test (System()) that records what
// they did.
struct TAllocationLog {
    TAllocationLog() { Current = this; }
    ~TAllocationLog() { Current = nullptr; }
    TAllocationLog(const TAllocationLog&) = delete;
    TAllocationLog& operator=(const TAllocationLog&) = delete;

    static TSMP_WorkerSystem System() {
        TSMP_WorkerSystem system;
        system.Allocate = [](size_t bytes) -> void* {
            Current->Sizes.push_back(bytes);
            void* block = std::malloc(bytes);
            Current->Blocks.push_back(block);
            return block;
        };
        system.Release = [](void* block) {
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
        return system;
    }

    static inline TAllocationLog* Current = nullptr;
    std::vector<size_t> Sizes;
    std::vector<void*> Blocks;
    std::vector<void*> Released;
    bool BufferWasFilled = false;
};

// Simulated time for a worker on a thread of its own: every pass takes
// PassNs, every clock reading ReadNs. The clock records its readings and the
// readings at which a window was published.
struct TSimulation {
    uint64_t PassNs = 0;
    uint64_t ReadNs = 0;
    uint64_t EndNs = 0; // the worker is stopped at the first reading past it
    uint64_t Now = 0;
    uint64_t Passes = 0;
    std::vector<uint64_t> Readings;
    std::vector<uint64_t> PassesAt;   // the passes run before each reading
    std::vector<uint64_t> WindowEnds; // the readings that ended a window
    std::vector<uint64_t> EndPasses;  // the passes run before those readings
    std::vector<int32_t> Counts;      // and the counts those windows published
    uint32_t Seen = 0;
    TSMP_Worker* Worker = nullptr;

    static inline TSimulation* Current = nullptr; // the one running
    static void Pass(const TSMP_Work&) {
        Current->Now += Current->PassNs;
        ++Current->Passes;
    }
    static uint64_t Read(void* context) {
        auto& simulation = *static_cast<TSimulation*>(context);
        simulation.Published();
        simulation.Now += simulation.ReadNs;
        simulation.Readings.push_back(simulation.Now);
        simulation.PassesAt.push_back(simulation.Passes);
        if (simulation.Now >= simulation.EndNs)
            simulation.Worker->Terminate();
        return simulation.Now;
    }
    // A window published since the reading before: it ended at that reading.
    void Published() {
        const uint64_t window = Worker->Window.load(std::memory_order_relaxed);
        if (TSMP_Worker::WindowNumber(window) != Seen) {
            Seen = TSMP_Worker::WindowNumber(window);
            WindowEnds.push_back(Readings.back());
            EndPasses.push_back(PassesAt.back());
            Counts.push_back(TSMP_Worker::WindowCount(window));
        }
    }
};

} // namespace

TEST_CASE("the workers' clock moves in steps small against a one-second window") {
    // A clock that advances in steps of milliseconds (Linux's coarse clock,
    // Windows' GetTickCount) would put an error of up to one percent into
    // every rate window. The smallest step seen between distinct readings is
    // the clock's own (a reading thread that was not scheduled for a while
    // only sees larger ones).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint64_t previous = TSMP_System::Nanoseconds();
    int64_t smallest = INT64_MAX;
    bool backwards = false;
    for (int steps = 0; steps < 40 && std::chrono::steady_clock::now() < limit;) {
        const uint64_t now = TSMP_System::Nanoseconds();
        const auto step = static_cast<int64_t>(now - previous);
        backwards = backwards || step < 0;
        if (step > 0) {
            smallest = std::min(smallest, step);
            ++steps;
        }
        previous = now;
    }
    CHECK_FALSE(backwards);
    CHECK(smallest <= 10'000); // 10 us: 0.001 percent of a window
}

// The items' codes, as the window hands them in.
namespace F {
constexpr int32_t SineCalculation = int32_t(TSMP_Operation::SineCalculation),
                  MemoryRead = int32_t(TSMP_Operation::MemoryRead),
                  MemoryWrite = int32_t(TSMP_Operation::MemoryWrite),
                  MemoryReadWrite = int32_t(TSMP_Operation::MemoryReadWrite),
                  MemoryHistogram = int32_t(TSMP_Operation::MemoryHistogram),
                  MemoryThreshold = int32_t(TSMP_Operation::MemoryThreshold),
                  Assembly = int32_t(TSMP_CodeType::Assembly),
                  Compiled = int32_t(TSMP_CodeType::Compiled);
} // namespace F

TEST_CASE("a worker built from the window's selections") {
    const struct {
        const char* Name;
        int32_t Operation, SizeCode, CodeType;
        int32_t BufferKB;
        int32_t KernelSet; // the CodeType code of the set it runs
        int64_t BytesPerPass;
    } rows[] = {
        {"sine at 4096K: 4096 sines, no bytes", F::SineCalculation, 5, F::Assembly, 4096,
         F::Assembly, 0},
        {"read at 1024K", F::MemoryRead, 3, F::Compiled, 1024, F::Compiled, 1048576},
        {"histogram at 4096K", F::MemoryHistogram, 5, F::Assembly, 4096, F::Assembly, 4194304},
        {"threshold at 128K", F::MemoryThreshold, 0, F::Compiled, 128, F::Compiled, 131072},
        {"write at 256K, write/read at 512K, 2048K", F::MemoryWrite, 1, F::Assembly, 256,
         F::Assembly, 262144},
        {"2048K", F::MemoryReadWrite, 4, F::Assembly, 2048, F::Assembly, 2097152},
        {"a size code that is no item: 128K", F::MemoryRead, 6, F::Assembly, 128, F::Assembly,
         131072},
        {"a negative size code: 128K", F::MemoryRead, -1, F::Assembly, 128, F::Assembly, 131072},
        {"a code type that is no item: the compiled kernels", F::MemoryRead, 0, 7, 128, F::Compiled,
         131072},
        {"an operation that is no item: counted with the buffer's bytes", 9, 0, F::Compiled, 128,
         F::Compiled, 131072},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        TSMP_Selection selection;
        selection.Operation = row.Operation;
        selection.MemorySize = row.SizeCode;
        const auto worker = selection.NewWorker(row.CodeType);
        CHECK(worker->Operation() == TSMP_Operation(row.Operation));
        CHECK(worker->BufferKB() == row.BufferKB);
        CHECK(&worker->Kernels() == &TSMP_Kernels::Of(TSMP_CodeType(row.KernelSet)));
        CHECK(worker->BytesPerPass() == row.BytesPerPass);
    }
    // The selections start at the window's first choices as designed:
    // "Sine Calculation" and "1024K".
    const TSMP_Selection initial;
    CHECK(initial.Operation == 0);
    CHECK(initial.MemorySize == 3);
}

TEST_CASE("the rate window: what a worker publishes after each second of passes") {
    const uint64_t wrap = UINT64_MAX - 511 * Ms + 1; // 512 ms before the clock wraps to 0
    const struct {
        const char* Name;
        int32_t SizeCode;
        std::vector<uint64_t> Ticks;
        int32_t Published;
        int32_t CountLeft;
        uint32_t Windows; // windows finished: the number the latest one carries
    } rows[] = {
        {"999 ms is not yet a window", 0, InMs({0, 500, 999}), 0, 2, 0},
        {"closes at the first reading at 1000 ms", 0, InMs({0, 500, 999, 1000}), 3, 0, 1},
        {"a long pass stretches the window", 0, InMs({0, 400, 1700, 1800}), 2, 1, 1},
        {"backwards clock restarts and publishes nothing", 0, InMs({1000, 1500, 900, 1899}), 0, 1,
         0},
        {"after a restart the window runs from the new start", 0,
         InMs({1000, 1500, 900, 1899, 1900}), 2, 0, 1},
        {"the clock wrapping past 2^64",
         0,
         {wrap, wrap + 511 * Ms, wrap + 768 * Ms, wrap + 999 * Ms, wrap + 1000 * Ms},
         4,
         0,
         1},
        {"1000 passes of 4096K", 5, Ramp(0, 1000), 1000, 0, 1},
        {"stopped within the first second", 5, Ramp(0, 999), 0, 999, 0},
        {"the second window carries number 2 and its own count", 0,
         InMs({0, 1000, 1500, 1999, 2000}), 3, 0, 2},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        // After the row's readings, one more pass and a reading a second
        // later: it ends the window under way, which so shows the passes the
        // row left in it, and that one.
        std::vector<uint64_t> ticks = row.Ticks;
        ticks.push_back(row.Ticks.back() + TSMP_Worker::WindowNs);
        TScriptedWorker scripted(ticks, TScriptedWorker::Counted, TSMP_Operation::MemoryRead,
                                 TSMP_Workload::BufferKB(row.SizeCode));
        TSMP_Worker& worker = scripted.Worker;
        uint64_t window = UINT64_MAX;
        scripted.Script.BeforeRead = [&](size_t call) {
            if (call == row.Ticks.size())
                window = worker.Window.load(); // the row's readings all made
        };
        worker.Resume();
        worker.WaitFor();

        CHECK(TSMP_Worker::WindowNumber(window) == row.Windows);
        CHECK(TSMP_Worker::WindowCount(window) == row.Published);
        const uint64_t closing = worker.Window.load();
        CHECK(TSMP_Worker::WindowNumber(closing) == row.Windows + 1);
        CHECK(TSMP_Worker::WindowCount(closing) == row.CountLeft + 1);
        CHECK(scripted.Script.Calls == ticks.size());
    }
    // The bytes a window of memory reads at 4096K stands for.
    const TSMP_Worker read4096K(TSMP_Kernels::Of(TSMP_CodeType::Assembly),
                                TSMP_Operation::MemoryRead, TSMP_Workload::BufferKB(5));
    CHECK(1000 * read4096K.BytesPerPass() == int64_t{4194304000});
}

TEST_CASE("the clock is read every 100 to 200 us, whatever a pass and a reading cost") {
    const struct {
        const char* Name;
        uint64_t PassNs, ReadNs;
        double Kept; // the least share of the window's time its passes must have
    } rows[] = {
        {"sine at 128K, a 20 ns clock", 1400, 20, 0.999},
        {"sine at 128K, a 2 us clock", 1400, 2000, 0.95},
        {"a 100 ns pass, a 20 ns clock", 100, 20, 0.999},
        {"a 100 ns pass, a 2 us clock", 100, 2000, 0.95},
        {"a pass of 300 us: a reading after every pass", 300'000, 20, 0.999},
        {"a pass of 3 ms, a 2 us clock", 3'000'000, 2000, 0.999},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        TSimulation simulation;
        simulation.PassNs = row.PassNs;
        simulation.ReadNs = row.ReadNs;
        simulation.EndNs = 3500 * Ms;
        TSimulation::Current = &simulation;
        static const TSMP_KernelSet simulated = AllPasses(TSimulation::Pass);
        TSMP_Worker worker(simulated, TSMP_Operation::SineCalculation, 128,
                           {TSimulation::Read, &simulation});
        simulation.Worker = &worker;
        worker.Resume();
        worker.WaitFor();
        simulation.Published();

        // After the first 10 ms the readings come 100 to 200 us apart, or
        // after every pass where a pass takes longer.
        const uint64_t longest =
            std::max<uint64_t>(TSMP_Worker::ReadMaxNs, row.PassNs + row.ReadNs);
        const uint64_t shortest =
            std::min<uint64_t>(TSMP_Worker::ReadMinNs, row.PassNs + row.ReadNs);
        int outside = 0;
        for (size_t i = 1; i < simulation.Readings.size(); ++i) {
            const uint64_t gap = simulation.Readings[i] - simulation.Readings[i - 1];
            if (simulation.Readings[i] > 10 * Ms && (gap > longest || gap < shortest))
                ++outside;
        }
        CHECK(outside == 0);

        // Three windows, each ending at the first reading a second or more
        // after its start, so no later than one reading's spacing after it;
        // each counts the passes it holds, which fill nearly all its time.
        REQUIRE(simulation.WindowEnds.size() == 3);
        uint64_t start = simulation.Readings.front();
        for (size_t i = 0; i < simulation.WindowEnds.size(); ++i) {
            INFO("window ", i + 1);
            const uint64_t length = simulation.WindowEnds[i] - start;
            CHECK(length >= TSMP_Worker::WindowNs);
            CHECK(length <= TSMP_Worker::WindowNs + longest);
            const double kept = static_cast<double>(simulation.Counts[i]) * row.PassNs / length;
            CHECK(kept >= row.Kept);
            CHECK(kept <= 1.0);
            start = simulation.WindowEnds[i];
        }
        // Every pass is in the window it ran in, and in no other.
        for (size_t i = 0; i < simulation.Counts.size(); ++i) {
            INFO("window ", i + 1);
            const uint64_t before = i == 0 ? 0 : simulation.EndPasses[i - 1];
            CHECK(simulation.EndPasses[i] - before == static_cast<uint64_t>(simulation.Counts[i]));
        }
    }
}

TEST_CASE("a worker's body starts with clean vector state") {
#if defined(__x86_64__)
    if (UpperYmmInUse() < 0)
        SMP_SKIP("the processor cannot tell whether the YMM upper halves are in use");
    // The window's thread leaves 256-bit state behind now and then (AVX2
    // drawing); a new thread starts with a copy of its creator's registers,
    // and a sine loop in such a thread ran 19 times slower.
    TScriptedWorker scripted({0, 1 * Ms});
    TSMP_Worker& worker = scripted.Worker;
    std::atomic<int> inBody{-2};
    scripted.Script.BeforeRead = [&](size_t call) {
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
    SMP_SKIP("only x86-64 has YMM registers");
#endif
}

TEST_CASE("a worker terminated before its start still runs its body once, without a pass") {
    TAllocationLog log;
    TScriptedWorker scripted(InMs({0, 1, 2}), TScriptedWorker::Counted, TSMP_Operation::MemoryRead,
                             1024, TAllocationLog::System());
    TSMP_Worker& worker = scripted.Worker;
    PassesRun = 0;
    worker.Terminate();
    worker.Resume();
    worker.WaitFor();

    CHECK(log.Sizes == std::vector<size_t>{1048576, 1024});
    CHECK(log.BufferWasFilled);
    // Histogram first, then the buffer, and nothing left behind.
    REQUIRE(log.Blocks.size() == 2);
    CHECK(log.Released == std::vector<void*>{log.Blocks[1], log.Blocks[0]});
    CHECK(PassesRun.load() == 0);
    CHECK(scripted.Script.Calls == 1); // the window's start, and no more
    CHECK(worker.Window.load() == 0);
}

TEST_CASE("a termination during a pass counts that pass only") {
    // A clock that never moves and never stops the worker by itself.
    static const TSMP_KernelSet stopping = AllPasses([](const TSMP_Work&) {
        if (++PassesRun == 3)
            StopOnThirdPass->Terminate(); // arrives in the middle of pass 3
    });
    TScriptedWorker scripted(std::vector<uint64_t>(1000000, 0), stopping);
    TSMP_Worker& worker = scripted.Worker;
    PassesRun = 0;
    StopOnThirdPass = &worker;
    worker.Resume();
    worker.WaitFor();
    CHECK(PassesRun.load() == 3);
}

TEST_CASE("a running worker destroyed without a stop ends its body first") {
    // The owner stops its workers before it destroys them; a worker
    // destroyed while it runs stops its own body, and nothing the body uses
    // is gone before that.
    TSMP_Selection selection;
    selection.MemorySize = 0;
    auto worker = selection.NewWorker(int32_t(TSMP_CodeType::Compiled), TLiveBlocks::System());
    worker->Resume();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TLiveBlocks::Held.load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    CHECK(TLiveBlocks::Held.load() == 2); // its buffer and histogram: the body runs
    worker.reset();
    CHECK(TLiveBlocks::Held.load() == 0);
}

#ifdef _WIN32
TEST_CASE("a worker runs one priority step below normal") {
    TScriptedWorker scripted({0});
    TSMP_Worker& worker = scripted.Worker;
    int seen = 99;
    scripted.Script.BeforeRead = [&](size_t) { seen = GetThreadPriority(GetCurrentThread()); };
    worker.Resume();
    worker.WaitFor();
    CHECK(seen == THREAD_PRIORITY_BELOW_NORMAL);
}
#else
struct TNiceRow {
    const char* Name;
    int CreatorNice;
    int WorkerNice;
};

int ThreadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether a thread may set its nice value to `nice`: raising a thread above
// the one that made it needs privileges.
bool MaySetNice(int nice) {
    bool permitted = false;
    std::thread probe(
        [&] { permitted = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0; });
    probe.join();
    return permitted;
}

// Each row's creator on a thread of its own, so the nice values of the test
// runner stay as they are; it makes a worker and sees the worker's nice value.
void CheckNiceRows(const std::vector<TNiceRow>& rows) {
    for (const TNiceRow& row : rows) {
        INFO(std::string(row.Name));
        int seenCreator = 99, seenWorker = 99;
        bool set = false;
        std::thread creator([&] {
            set = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), row.CreatorNice) == 0;
            if (!set)
                return;
            seenCreator = ThreadNice();
            TScriptedWorker scripted({0});
            TSMP_Worker& worker = scripted.Worker;
            scripted.Script.BeforeRead = [&](size_t) { seenWorker = ThreadNice(); };
            worker.Resume();
            worker.WaitFor();
        });
        creator.join();
        REQUIRE(set);
        CHECK(seenCreator == row.CreatorNice);
        CHECK(seenWorker == row.WorkerNice);
    }
}

TEST_CASE("a worker's nice value is one step below its creator's: a creator at or below normal") {
    const std::vector<TNiceRow> rows = {
        {"creator at 0", 0, 1},
        {"creator lowered to 3", 3, 4},
    };
    if (!MaySetNice(0))
        SMP_SKIP("this test runs below normal, and going back to normal needs privileges");
    CheckNiceRows(rows);
}

TEST_CASE("a worker's nice value is one step below its creator's: a creator above normal") {
    if (!MaySetNice(-5))
        SMP_SKIP("raising a thread's priority needs privileges this user lacks");
    CheckNiceRows({{"creator raised to -5: workers stay below normal", -5, 1}});
}
#endif

TEST_CASE("Resume reports a thread the system cannot create, and the body never runs") {
    // A stack larger than the address space this process may still take.
    TSMP_WorkerSystem hugeStack = TLiveBlocks::System();
    hugeStack.StackBytes = 0xFFFF0000u;
    TScriptedWorker scripted({0}, TScriptedWorker::Counted, TSMP_Operation::MemoryRead, 128,
                             hugeStack);
    TSMP_Worker& worker = scripted.Worker;
    bool thrown = false;
    std::string what;
    {
        TAddressSpaceCap cap;
        if (!cap.Lowered)
            SMP_SKIP(std::string(cap.Reason));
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
    CHECK(scripted.Script.Calls == 0);
    CHECK(TLiveBlocks::Held.load() == 0); // no body took a block
}

#ifndef _WIN32
// On Windows the worker also shows the line in a message box, which no test
// here can dismiss.
TEST_CASE("a worker out of memory ends the process with status 1 and one line on stderr") {
    for (const char* failing : {"buffer", "histogram"}) {
        INFO(std::string(failing));
        const TChildResult child = TBuiltProgram::Run(OOM_CHILD, {failing});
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
        const TChildResult child = TBuiltProgram::Run(OOM_CHILD, {"buffers together"});
        REQUIRE(child.Started);
        CHECK(child.Exited);
        CHECK(child.Status == 1);
        CHECK(child.Error == line);
    }
}
#endif
