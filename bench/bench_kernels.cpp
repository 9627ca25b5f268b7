// Kernel throughput of both code types, and the cost of one reading of the
// workers' clock.
#include "SMP_Kernels.h"
#include "bench_blocks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Arguments: operation code, MemorySize code (0 = 128K, 5 = 4096K).
template <TSMP_CodeType CodeType> void Kernel(benchmark::State& state) {
    const auto operation = static_cast<TSMP_Operation>(state.range(0));
    TBenchBlocks blocks(static_cast<int32_t>(state.range(1)));
    const TSMP_Pass pass = TSMP_Kernels::Of(CodeType).For(operation);
    for (auto _ : state)
        pass(blocks.Work);
    if (operation == TSMP_Operation::SineCalculation)
        state.SetItemsProcessed(state.iterations() * blocks.Work.BufferKB);
    else
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.Work.BufferBytes));
}

void KernelArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"op", "size"});
    for (int op = 0; op < TSMP_Workload::OperationCount; ++op)
        for (int size : {0, 5})
            b->Args({op, size});
}

BENCHMARK(Kernel<TSMP_CodeType::Assembly>)->Name("Assembly")->Apply(KernelArgs);
BENCHMARK(Kernel<TSMP_CodeType::Compiled>)->Name("C++")->Apply(KernelArgs);

// One reading of the fine clock the workers read every 100 to 200 us
// (smp_worker_overhead measures what that leaves of a kernel's rate).
void ClockReading(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TSMP_System::Nanoseconds());
}

BENCHMARK(ClockReading);

} // namespace

BENCHMARK_MAIN();
