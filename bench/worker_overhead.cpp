// What a worker keeps of its kernel: the pass rate it publishes against the
// rate of the bare kernel called in a plain loop, at the shortest pass there
// is ("Sine Calculation" at "128K": 128 sines), on the system's clock and on
// a clock that costs 2 microseconds a reading (as on a virtual machine whose
// clock traps to the hypervisor). Built for Linux and for Windows (run under
// Wine there, make bench-worker). The three are measured in turns, several
// rounds; each ratio is taken against the bare rates measured right before
// and after it, and the median ratio is printed with the best one. On a
// shared machine those move by a few percent from one second to the next,
// so the ratio is also composed of its parts, each small enough to measure
// on its own: the loop's own cost per pass, and the clock's readings per
// second times the cost of one.
//
//   smp_worker_overhead [rounds] [windows-per-run]
#include "SMP_Kernels.h"
#include "SMP_Worker.h"
#include "bench_figures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int32_t SizeCode = 0; // "128K"
constexpr uint64_t SlowClockNs = 2000;

// The system's clock made 2 us dearer: it waits that long before it answers.
uint64_t SlowClock(void*) {
    const uint64_t start = TSMP_System::Nanoseconds();
    uint64_t now = start;
    while (now - start < SlowClockNs)
        now = TSMP_System::Nanoseconds();
    return now;
}

// Passes per second of a bare kernel over `seconds` after a first one, on
// a thread at the workers' priority, with the clock read once per 4096
// passes.
double BareRate(TSMP_Pass pass, int seconds) {
    double rate = 0.0;
    const int creator = TSMP_System::CreatorPriority();
    std::thread thread([&] {
        TSMP_System::LowerCallingThread(creator);
#if defined(__x86_64__)
        // A clean vector state, as a worker's body starts with.
        if (__builtin_cpu_supports("avx"))
            __asm__ volatile("vzeroupper");
#endif
        TSMP_Work work;
        work.BufferKB = TSMP_Workload::BufferKB(SizeCode);
        // The first second is left out, as the worker's first window is.
        uint64_t start = TSMP_System::Nanoseconds();
        for (uint64_t now = start; now - start < TSMP_Worker::WindowNs;) {
            for (int i = 0; i < 4096; ++i)
                pass(work);
            now = TSMP_System::Nanoseconds();
        }
        start = TSMP_System::Nanoseconds();
        uint64_t now = start;
        int64_t passes = 0;
        while (now - start < seconds * TSMP_Worker::WindowNs) {
            for (int i = 0; i < 4096; ++i)
                pass(work);
            passes += 4096;
            now = TSMP_System::Nanoseconds();
        }
        rate = static_cast<double>(passes) * 1e9 / static_cast<double>(now - start);
    });
    thread.join();
    return rate;
}

// What a worker run gave: the pass rate it published (the mean count of
// the windows after its first, the warm-up, as the window shows them), and
// how often it read its clock.
struct TRun {
    double Rate = 0.0;
    double ReadsPerSecond = 0.0;
};

// A clock that counts its readings before it reads `Inner`.
struct TCountedClock {
    TSMP_Clock Inner;
    uint64_t Reads = 0;
    static uint64_t Read(void* context) {
        auto& counted = *static_cast<TCountedClock*>(context);
        ++counted.Reads;
        return counted.Inner();
    }
};

TRun WorkerRun(TSMP_Operation operation, TSMP_Clock clock, int windows) {
    TCountedClock counted{clock};
    TSMP_Worker worker(TSMP_Kernels::Of(TSMP_CodeType::Compiled), operation,
                       TSMP_Workload::BufferKB(SizeCode),
                       {.Clock = {TCountedClock::Read, &counted}});
    const uint64_t start = TSMP_System::Nanoseconds();
    worker.Resume();
    uint32_t seen = 0;
    int64_t sum = 0;
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(windows + 10);
    while (taken < windows && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint64_t window = worker.Window.load(std::memory_order_relaxed);
        const uint32_t number = TSMP_Worker::WindowNumber(window);
        if (number != seen && number >= 2) {
            sum += TSMP_Worker::WindowCount(window);
            ++taken;
        }
        seen = number;
    }
    worker.Terminate();
    worker.WaitFor();
    const double seconds = static_cast<double>(TSMP_System::Nanoseconds() - start) / 1e9;
    return {taken > 0 ? static_cast<double>(sum) / taken : 0.0,
            static_cast<double>(counted.Reads) / seconds};
}

// Nanoseconds one reading of `clock` takes, over `reads` readings.
double ReadingNs(TSMP_Clock clock, int reads) {
    const uint64_t start = TSMP_System::Nanoseconds();
    uint64_t last = 0;
    for (int i = 0; i < reads; ++i)
        last += clock();
    const uint64_t end = TSMP_System::Nanoseconds();
    return last ? static_cast<double>(end - start) / reads : 0.0;
}

struct TRatios {
    std::vector<double> Values;
    void Print(const char* what) const {
        const double best = Values.empty() ? 0.0 : *std::max_element(Values.begin(), Values.end());
        std::printf("  %-34s median %.4f  best %.4f  (%zu rounds)\n", what, Median(Values), best,
                    Values.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
#if defined(_WIN32)
    const char* system = "Windows";
#else
    const char* system = "Linux";
#endif
    const TSMP_Pass sine =
        TSMP_Kernels::Of(TSMP_CodeType::Compiled).For(TSMP_Operation::SineCalculation);
    const TSMP_Clock fineClock{}, slowClock{SlowClock, nullptr};

    // The published rates against the bare kernel's, in turns.
    TRatios fine, slow;
    std::vector<double> bares, fineReads, slowReads;
    double before = BareRate(sine, windows);
    bares.push_back(before);
    for (int round = 0; round < rounds; ++round) {
        const TRun worker = WorkerRun(TSMP_Operation::SineCalculation, fineClock, windows);
        const double middle = BareRate(sine, windows);
        const TRun slowWorker = WorkerRun(TSMP_Operation::SineCalculation, slowClock, windows);
        const double after = BareRate(sine, windows);
        fine.Values.push_back(worker.Rate / ((before + middle) / 2));
        slow.Values.push_back(slowWorker.Rate / ((middle + after) / 2));
        fineReads.push_back(worker.ReadsPerSecond);
        slowReads.push_back(slowWorker.ReadsPerSecond);
        bares.push_back(middle);
        bares.push_back(after);
        std::printf("round %d: bare %.0f, worker %.0f, bare %.0f, worker on a 2 us clock %.0f, "
                    "bare %.0f passes/s\n",
                    round + 1, before, worker.Rate, middle, slowWorker.Rate, after);
        before = after;
    }

    // What the ratio is made of, each part measured on its own: the loop's
    // cost per pass (a worker of empty passes against bare empty passes,
    // the best of the rounds), and the clock's readings per second times the
    // cost of one.
    std::vector<double> emptyWorker, emptyBare;
    for (int round = 0; round < rounds; ++round) {
        emptyBare.push_back(BareRate(TSMP_Kernels::EmptyPass, 1));
        emptyWorker.push_back(
            WorkerRun(TSMP_Operation(TSMP_Workload::OperationCount), fineClock, 1).Rate);
    }
    const double passNs = 1e9 / Median(bares);
    const double loopNs = 1e9 / *std::max_element(emptyWorker.begin(), emptyWorker.end()) -
                          1e9 / *std::max_element(emptyBare.begin(), emptyBare.end());
    const double fineReadNs = ReadingNs(fineClock, 1000000);
    const double slowReadNs = ReadingNs(slowClock, 20000);
    const auto composed = [&](double readsPerSecond, double readNs) {
        return (1.0 - readsPerSecond * readNs / 1e9) * passNs / (passNs + std::max(loopNs, 0.0));
    };

    std::printf("%s, sine at 128K (128 sines a pass), bare kernel median %.0f passes/s "
                "(%.3f us a pass)\n",
                system, Median(bares), passNs / 1000);
    std::printf("worker's published pass rate / bare kernel's, measured:\n");
    fine.Print("on the system's clock");
    slow.Print("on a clock of 2 us a reading");
    std::printf("the same, composed of its parts:\n");
    std::printf("  the loop's own cost: %.2f ns a pass (%.4f %% of a sine pass)\n", loopNs,
                100 * loopNs / passNs);
    std::printf("  system's clock: %.1f ns a reading, %.0f readings/s: ratio %.5f\n", fineReadNs,
                Median(fineReads), composed(Median(fineReads), fineReadNs));
    std::printf("  2 us clock: %.1f ns a reading, %.0f readings/s: ratio %.5f\n", slowReadNs,
                Median(slowReads), composed(Median(slowReads), slowReadNs));
#if !defined(_WIN32)
    std::printf("load average: %s\n", LoadAverage().c_str());
#endif
    return Median(fine.Values) > 0 && Median(slow.Values) > 0 ? 0 : 1;
}
