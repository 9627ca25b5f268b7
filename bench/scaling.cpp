// How the sine scales from one worker to two, on the program's own workers
// with no window: one worker alone, then two, each measured over settled
// rate windows. Built for Linux and for Windows (run under Wine there), so
// the two programs are measured in the same run on the same machine.
//
//   smp_scaling [seconds-per-phase]
#include "SMP_Kernels.h"
#include "SMP_Worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {
// Passes per second of `count` sine workers together: the sum over the
// windows that end after the first (the warm-up), averaged per window.
double Rate(int count, int windows) {
    std::vector<std::unique_ptr<TSMP_Worker>> workers;
    for (int i = 0; i < count; ++i) {
        // "Sine Calculation" at "1024K": 1024 sines a pass.
        workers.push_back(std::make_unique<TSMP_Worker>(TSMP_Kernels::Of(TSMP_CodeType::Compiled),
                                                        TSMP_Operation::SineCalculation,
                                                        TSMP_Workload::BufferKB(3)));
        workers.back()->Resume();
    }
    std::vector<uint32_t> seen(count, 0);
    std::vector<int64_t> sum(count, 0);
    std::vector<int> taken(count, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(windows + 10);
    for (bool done = false; !done && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
        for (int i = 0; i < count; ++i) {
            const uint64_t window = workers[i]->Window.load(std::memory_order_relaxed);
            const uint32_t number = TSMP_Worker::WindowNumber(window);
            if (number != seen[i] && number >= 2 && taken[i] < windows) {
                sum[i] += TSMP_Worker::WindowCount(window);
                ++taken[i];
            }
            seen[i] = number;
            done = done && taken[i] >= windows;
        }
    }
    double total = 0;
    for (int i = 0; i < count; ++i) {
        workers[i]->Terminate();
        workers[i]->WaitFor();
        if (taken[i] == 0)
            return 0;
        total += static_cast<double>(sum[i]) / taken[i];
    }
    return total;
}
} // namespace

int main(int argc, char** argv) {
    const int windows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
#if defined(_WIN32)
    const char* system = "Windows";
#else
    const char* system = "Linux";
#endif
    const double one = Rate(1, windows);
    const double two = Rate(2, windows);
    std::printf("%-8s sine, 1024 per pass: 1 worker %.0f passes/s, 2 workers %.0f passes/s, "
                "2 / 1 = %.3f\n",
                system, one, two, one > 0 ? two / one : 0.0);
    return one > 0 && two > 0 ? 0 : 1;
}
