// Kernel throughput of both code types, and what the worker's per-pass
// bookkeeping costs on top of a bare kernel.
#include "SMP_AssemblyKernels.h"
#include "SMP_CompiledKernels.h"
#include "bench_blocks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Arguments: operation code, MemorySize code (0 = 128K, 5 = 4096K).
template <TSMP_Pass (*KernelFor)(int32_t)> void Kernel(benchmark::State& state) {
    const auto operation = static_cast<int32_t>(state.range(0));
    TBenchBlocks blocks(static_cast<int32_t>(state.range(1)));
    const TSMP_Pass pass = KernelFor(operation);
    for (auto _ : state)
        pass(blocks.Work);
    if (operation == TSMP_Worker::SineCalculation)
        state.SetItemsProcessed(state.iterations() * blocks.Work.BufferKB);
    else
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.Work.BufferBytes));
}

void KernelArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"op", "size"});
    for (int op = 0; op <= 5; ++op)
        for (int size : {0, 5})
            b->Args({op, size});
}

BENCHMARK(Kernel<TSMP_AssemblyWorker::Kernel>)->Name("Assembly")->Apply(KernelArgs);
BENCHMARK(Kernel<TSMP_CompiledWorker::Kernel>)->Name("C++")->Apply(KernelArgs);

// The worker's pass loop without its thread: the kernel, one tick read and the
// rate-window bookkeeping, exactly as the body runs them.
class LoopProbe : public TSMP_CompiledWorker {
public:
    using TSMP_CompiledWorker::TSMP_CompiledWorker;
    void Pass(TSMP_Pass pass, const TSMP_Work& work) {
        pass(work);
        PassEnd(Tick());
    }
};

// The cheapest passes are where bookkeeping weighs most: 128 sines, and a 128K read.
void BareKernel(benchmark::State& state) {
    TBenchBlocks blocks(0);
    const TSMP_Pass pass = TSMP_CompiledWorker::Kernel(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        pass(blocks.Work);
}

void KernelWithBookkeeping(benchmark::State& state) {
    TBenchBlocks blocks(0);
    TSMP_Selection selection;
    LoopProbe probe(selection);
    const TSMP_Pass pass = TSMP_CompiledWorker::Kernel(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        probe.Pass(pass, blocks.Work);
}

// The bookkeeping alone: one tick read and the rate-window update.
void Bookkeeping(benchmark::State& state) {
    TBenchBlocks blocks(0);
    TSMP_Selection selection;
    LoopProbe probe(selection);
    for (auto _ : state)
        probe.Pass(TSMP_Worker::EmptyPass, blocks.Work);
}

BENCHMARK(Bookkeeping);
BENCHMARK(BareKernel)->ArgName("op")->Arg(0)->Arg(1);
BENCHMARK(KernelWithBookkeeping)->ArgName("op")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
