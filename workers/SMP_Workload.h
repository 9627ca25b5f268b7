// What a worker runs, and over what: the operations, the code types, the
// buffer sizes, the most workers a run has, and what one pass of a kernel
// works on. The bottom of the program's headers: it includes nothing of the
// program, the kernels include it alone, and the form (core/SMP_Form.h) lists
// its items in the order of these codes.
#pragma once

#include <cstddef>
#include <cstdint>

// The operations, each at the code of its item in the window's Operation
// group.
enum class TSMP_Operation : int32_t {
    SineCalculation,
    MemoryRead,
    MemoryWrite,
    MemoryReadWrite,
    MemoryHistogram,
    MemoryThreshold
};

// The code types, each at the code of its item in the window's CodeType
// group: the hand-written kernels and the compiled ones.
enum class TSMP_CodeType : int32_t { Assembly, Compiled };

struct TSMP_Workload {
    static constexpr int32_t OperationCount = 6;
    static constexpr int32_t CodeTypeCount = 2;
    // The buffer sizes: size code c is a buffer of 128 KB << c.
    static constexpr int32_t MemorySizeCount = 6;
    // The buffer of a size code in KB; a code that is no size gives 128.
    static constexpr int32_t BufferKB(int32_t sizeCode) {
        return sizeCode >= 0 && sizeCode < MemorySizeCount ? 128 << sizeCode : 128;
    }
    // The most workers a run has.
    static constexpr int32_t MaxWorkers = 8;
};

// What one pass of a kernel works on; owned by the worker for its body's life.
struct TSMP_Work {
    uint8_t* Buffer = nullptr;
    uint32_t* Histogram = nullptr; // 256 counters, one per byte value
    int32_t BufferKB = 0;
    size_t BufferBytes = 0;
};

// One pass of one operation.
using TSMP_Pass = void (*)(const TSMP_Work&);

// The kernels of one code type, indexed by operation code.
struct TSMP_KernelSet {
    TSMP_Pass Passes[TSMP_Workload::OperationCount];

    // The kernel for an operation; a code that is no operation gives a pass
    // that does nothing (and is counted all the same).
    TSMP_Pass For(TSMP_Operation operation) const;
};
