// The worker that runs the compiled ("C++") kernels.
#pragma once

#include "SMP_Kernels.h"

class TSMP_CompiledWorker : public TSMP_Worker {
public:
    using TSMP_Worker::TSMP_Worker;

    // The initialisers must keep TSMP_KernelSet's field order: all five share one pointer type, so
    // a swapped pair would still compile.
    static TSMP_Pass Kernel(int32_t operation) {
        return TSMP_KernelSet{ReadPass, WritePass, ReadWritePass, HistogramPass, ThresholdPass}.For(
            operation);
    }

    static void ReadPass(const TSMP_Work& work);
    static void WritePass(const TSMP_Work& work);
    static void ReadWritePass(const TSMP_Work& work);
    // Zeroes the counters first, so they never accumulate across passes.
    static void HistogramPass(const TSMP_Work& work);
    // 128 becomes 0, 129 becomes 255; repeating it changes nothing.
    static void ThresholdPass(const TSMP_Work& work);

protected:
    TSMP_Pass PassFor(int32_t operation) const override { return Kernel(operation); }
};
