// The compiled kernels: plain loops whose index counts up from 0. This file is
// built without loop vectorisation and without loop-to-library-call
// replacement, so every element is loaded or stored one at a time, as written.
#include "SMP_CompiledKernels.h"

void TSMP_CompiledKernels::ReadPass(const TSMP_Work& work) {
    // The value is unused, so the loads go through a volatile pointer to keep them.
    const volatile uint8_t* buffer = work.Buffer;
    const size_t bytes = work.BufferBytes;
    for (size_t i = 0; i < bytes; ++i)
        (void)buffer[i];
}

void TSMP_CompiledKernels::WritePass(const TSMP_Work& work) {
    uint8_t* buffer = work.Buffer;
    const size_t bytes = work.BufferBytes;
    for (size_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(i);
}

void TSMP_CompiledKernels::ReadWritePass(const TSMP_Work& work) {
    uint8_t* buffer = work.Buffer;
    const size_t bytes = work.BufferBytes;
    for (size_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
}

void TSMP_CompiledKernels::HistogramPass(const TSMP_Work& work) {
    uint32_t* histogram = work.Histogram;
    for (int i = 0; i < 256; ++i)
        histogram[i] = 0;
    const uint8_t* buffer = work.Buffer;
    const size_t bytes = work.BufferBytes;
    for (size_t i = 0; i < bytes; ++i)
        ++histogram[buffer[i]];
}

void TSMP_CompiledKernels::ThresholdPass(const TSMP_Work& work) {
    uint8_t* buffer = work.Buffer;
    const size_t bytes = work.BufferBytes;
    for (size_t i = 0; i < bytes; ++i)
        buffer[i] = buffer[i] > 128 ? 255 : 0;
}
