// Worker bodies running in this process, seen by what they hold: a body takes
// its buffer and its histogram as it starts and gives both back before it
// returns, so workers built on TLiveBlocks::System() hold their blocks
// exactly while their bodies run.
#pragma once

#include "SMP_System.h"
#include "SMP_Worker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TLiveBlocks {
    // The program's blocks, counted.
    static void* Allocate(size_t bytes) {
        void* block = TSMP_System::AllocateBlock(bytes);
        if (block)
            Held.fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    static void Release(void* block) {
        if (!block)
            return;
        TSMP_System::ReleaseBlock(block);
        Held.fetch_sub(1, std::memory_order_relaxed);
    }

    // Bodies holding a block: a body between its two allocations counts, and
    // so does a block never given back.
    static int32_t Bodies() { return (Held.load(std::memory_order_relaxed) + 1) / 2; }

    static TSMP_WorkerSystem System(TSMP_Clock clock = {}) {
        return {.Clock = clock, .Allocate = Allocate, .Release = Release};
    }

    static inline std::atomic<int32_t> Held{0};
};
