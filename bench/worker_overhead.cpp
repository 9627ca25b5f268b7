// What a worker keeps of its kernel: the pass rate it publishes against the
// rate of the bare kernel called in a plain loop, at the shortest pass there
// is ("Sine Calculation" at "128K": 128 sines), on the system's clock and on
// a clock that costs 2 microseconds a reading (as on a virtual machine whose
// clock traps to the hypervisor). Built for Linux and for Windows (run under
// Wine there, make bench-worker). The three are measured in turns, several
// rounds; each ratio is taken against the bare rates measured right before
// and after it, and the median ratio is printed with the best one.
//
//   smp_worker_overhead [rounds] [windows-per-run]
#include "SMP_Kernels.h"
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

// Passes per second of the bare sine kernel over `seconds`, on a thread at
// the workers' priority, with the clock read once per 4096 passes.
double BareRate(int seconds) {
    double rate = 0.0;
    const int creator = TSMP_System::CreatorPriority();
    std::thread thread([&] {
        TSMP_System::LowerCallingThread(creator);
        TSMP_Work work;
        work.BufferKB = TSMP_Form::BufferKB(SizeCode);
        const TSMP_Pass pass =
            TSMP_Kernels::Of(TSMP_Form::Compiled).For(TSMP_Form::SineCalculation);
        const uint64_t start = TSMP_System::Nanoseconds();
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

// The pass rate a worker publishes: the mean count of `windows` windows
// after its first (the warm-up), as the window shows them.
double WorkerRate(TSMP_Clock clock, int windows) {
    TSMP_Worker worker(TSMP_Kernels::Of(TSMP_Form::Compiled), TSMP_Form::SineCalculation,
                       TSMP_Form::BufferKB(SizeCode), clock);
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
    return taken > 0 ? static_cast<double>(sum) / taken : 0.0;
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
    TRatios fine, slow;
    std::vector<double> bares;
    double before = BareRate(windows);
    bares.push_back(before);
    for (int round = 0; round < rounds; ++round) {
        const double worker = WorkerRate({}, windows);
        const double middle = BareRate(windows);
        const double slowWorker = WorkerRate({SlowClock, nullptr}, windows);
        const double after = BareRate(windows);
        fine.Values.push_back(worker / ((before + middle) / 2));
        slow.Values.push_back(slowWorker / ((middle + after) / 2));
        bares.push_back(middle);
        bares.push_back(after);
        std::printf("round %d: bare %.0f, worker %.0f, bare %.0f, worker on a 2 us clock %.0f, "
                    "bare %.0f passes/s\n",
                    round + 1, before, worker, middle, slowWorker, after);
        before = after;
    }
    std::printf("%s, sine at 128K (128 sines a pass), bare kernel median %.0f passes/s\n", system,
                Median(bares));
    std::printf("worker's published pass rate / bare kernel's:\n");
    fine.Print("on the system's clock");
    slow.Print("on a clock of 2 us a reading");
#if !defined(_WIN32)
    std::printf("load average: %s\n", LoadAverage().c_str());
#endif
    return Median(fine.Values) > 0 && Median(slow.Values) > 0 ? 0 : 1;
}
