// The kernels of one code type, and the one mapping from an operation code to
// its kernel that both worker classes use.
#pragma once

#include "SMP_Worker.h"

// The five byte kernels of one code type; both types share the compiled sine kernel.
struct TSMP_KernelSet {
    TSMP_Pass Read;
    TSMP_Pass Write;
    TSMP_Pass ReadWrite;
    TSMP_Pass Histogram;
    TSMP_Pass Threshold;

    // The kernel for an operation code; codes outside 0..5 give the empty pass.
    constexpr TSMP_Pass For(int32_t operation) const {
        switch (operation) {
        case TSMP_Worker::SineCalculation:
            return TSMP_Worker::SinePass;
        case TSMP_Worker::MemoryRead:
            return Read;
        case TSMP_Worker::MemoryWrite:
            return Write;
        case TSMP_Worker::MemoryReadWrite:
            return ReadWrite;
        case TSMP_Worker::MemoryHistogram:
            return Histogram;
        case TSMP_Worker::MemoryThreshold:
            return Threshold;
        default:
            return TSMP_Worker::EmptyPass;
        }
    }
};
