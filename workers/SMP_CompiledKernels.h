// The compiled ("C++") kernels.
#pragma once

#include "SMP_Workload.h"

struct TSMP_CompiledKernels {
    static void ReadPass(const TSMP_Work& work);
    // Stores the low 8 bits of each index, so index 257 stores 1.
    static void WritePass(const TSMP_Work& work);
    static void ReadWritePass(const TSMP_Work& work);
    static void HistogramPass(const TSMP_Work& work);
    // Strictly above 128 gives 255; 128 itself gives 0.
    static void ThresholdPass(const TSMP_Work& work);
};
