// The worker that runs the hand-written ("Assembly") kernels. Their loops are
// written for one processor each: SMP_AssemblyKernels_x86_64.cpp and
// SMP_AssemblyKernels_aarch64.cpp; the build compiles the one of the processor it builds for.
#pragma once

#include "SMP_Kernels.h"

class TSMP_AssemblyWorker : public TSMP_Worker {
public:
    using TSMP_Worker::TSMP_Worker;

    static TSMP_Pass Kernel(int32_t operation) {
        return TSMP_KernelSet{ReadPass, WritePass, ReadWritePass, HistogramPass, ThresholdPass}.For(
            operation);
    }

    static void ReadPass(const TSMP_Work& work);
    static void WritePass(const TSMP_Work& work);
    static void ReadWritePass(const TSMP_Work& work);
    static void HistogramPass(const TSMP_Work& work);
    static void ThresholdPass(const TSMP_Work& work);

protected:
    TSMP_Pass PassFor(int32_t operation) const override { return Kernel(operation); }
};
