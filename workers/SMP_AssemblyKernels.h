// The hand-written ("Assembly") kernels. Their loops are written for one
// processor each: SMP_AssemblyKernels_x86_64.cpp, _aarch64.cpp, _armhf.cpp
// (ARMv7-A) and _riscv64.cpp (RV64GC); the build compiles the one of the
// processor it builds for.
#pragma once

#include "SMP_Workload.h"

struct TSMP_AssemblyKernels {
    static void ReadPass(const TSMP_Work& work);
    static void WritePass(const TSMP_Work& work);
    static void ReadWritePass(const TSMP_Work& work);
    static void HistogramPass(const TSMP_Work& work);
    static void ThresholdPass(const TSMP_Work& work);
};
