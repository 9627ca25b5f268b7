// Runs one worker whose buffer or histogram cannot be allocated. The worker
// must end this process itself, with status 1; returning from here is a fault.
#include "SMP_CompiledKernels.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    static int allocationToFail = argc > 1 && std::strcmp(argv[1], "histogram") == 0 ? 2 : 1;
    TSMP_Worker::Allocate = [](size_t bytes) -> void* {
        return --allocationToFail == 0 ? nullptr : std::malloc(bytes);
    };
    TSMP_Selection selection;
    TSMP_CompiledWorker worker(selection);
    worker.Terminate(); // the body still allocates before it looks at the flag
    worker.Resume();
    worker.WaitFor();
    return 0;
}
