// A worker's buffer and histogram as its body prepares them, in blocks of
// the same kind, for timing kernels outside a worker: byte i holds i modulo
// 256.
#pragma once

#include "SMP_Worker.h"

struct TBenchBlocks {
    explicit TBenchBlocks(int32_t sizeCode) {
        Work.BufferKB = TSMP_Workload::BufferKB(sizeCode);
        Work.BufferBytes = static_cast<size_t>(Work.BufferKB) * 1024;
        Work.Buffer = static_cast<uint8_t*>(TSMP_System::AllocateBlock(Work.BufferBytes));
        Work.Histogram = static_cast<uint32_t*>(TSMP_System::AllocateBlock(1024));
        for (size_t i = 0; i < Work.BufferBytes; ++i)
            Work.Buffer[i] = static_cast<uint8_t>(i);
    }
    ~TBenchBlocks() {
        TSMP_System::ReleaseBlock(Work.Histogram);
        TSMP_System::ReleaseBlock(Work.Buffer);
    }
    TBenchBlocks(const TBenchBlocks&) = delete;
    TBenchBlocks& operator=(const TBenchBlocks&) = delete;

    TSMP_Work Work;
};
