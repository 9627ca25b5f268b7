// A worker's buffer and histogram as its body prepares them, for timing
// kernels outside a worker: byte i holds i modulo 256.
#pragma once

#include "SMP_Worker.h"

#include <cstdlib>

struct TBenchBlocks {
    explicit TBenchBlocks(int32_t sizeCode) {
        Work.BufferKB = TSMP_Worker::BufferKBFor(sizeCode);
        Work.BufferBytes = static_cast<size_t>(Work.BufferKB) * 1024;
        Work.Buffer = static_cast<uint8_t*>(std::aligned_alloc(64, Work.BufferBytes));
        Work.Histogram = static_cast<uint32_t*>(std::aligned_alloc(64, 1024));
        for (size_t i = 0; i < Work.BufferBytes; ++i)
            Work.Buffer[i] = static_cast<uint8_t>(i);
    }
    ~TBenchBlocks() {
        std::free(Work.Histogram);
        std::free(Work.Buffer);
    }
    TBenchBlocks(const TBenchBlocks&) = delete;
    TBenchBlocks& operator=(const TBenchBlocks&) = delete;

    TSMP_Work Work;
};
