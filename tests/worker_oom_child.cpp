// Runs workers whose buffer or histogram cannot be allocated: one worker
// ("buffer", "histogram"), or several whose buffers are refused at the same
// moment ("buffers together"). The first worker to fail must end this process
// itself, with status 1; returning from here is a fault.
#include "SMP_Kernels.h"
#include "SMP_Worker.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {
constexpr int Together = 4;
std::atomic<int> Arrived{0};
} // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "buffer";
    int workers = 1;
    TSMP_WorkerSystem system;
    if (std::strcmp(what, "buffers together") == 0) {
        // Each worker's first block (its buffer) is refused once every worker
        // has asked for its own: all of them fail in the same instant.
        workers = Together;
        system.Allocate = [](size_t) -> void* {
            Arrived.fetch_add(1);
            while (Arrived.load() < Together)
                std::this_thread::yield();
            return nullptr;
        };
    } else {
        static int allocationToFail = std::strcmp(what, "histogram") == 0 ? 2 : 1;
        system.Allocate = [](size_t bytes) -> void* {
            return --allocationToFail == 0 ? nullptr : std::malloc(bytes);
        };
        system.Release = std::free;
    }
    std::unique_ptr<TSMP_Worker> running[Together];
    for (int i = 0; i < workers; ++i) {
        // "Sine Calculation" at "1024K", the compiled kernels.
        running[i] = std::make_unique<TSMP_Worker>(TSMP_Kernels::Of(TSMP_CodeType::Compiled),
                                                   TSMP_Operation::SineCalculation,
                                                   TSMP_Workload::BufferKB(3), system);
        running[i]->Terminate(); // the body still allocates before it looks at the flag
    }
    for (int i = 0; i < workers; ++i)
        running[i]->Resume();
    for (int i = 0; i < workers; ++i)
        running[i]->WaitFor();
    return 0;
}
