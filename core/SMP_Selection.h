// The window's Operation and MemorySize selections, which the workers of a
// run are built from, and what a choice means to a worker. Only the window's
// thread reads and writes them: a worker takes its operation and buffer size
// when it is built.
#pragma once

#include "SMP_Form.h"
#include "SMP_Kernels.h"
#include "SMP_Worker.h"

#include <cstdint>
#include <functional>
#include <memory>

struct TSMP_Selection {
    int32_t Operation = TSMP_Form::InitialOperation;
    int32_t MemorySize = TSMP_Form::InitialMemorySize;

    // What a worker of these selections runs: the operation of the
    // Operation item, the buffer of the MemorySize item (128 KB for a code
    // that is no item).
    TSMP_Operation WorkerOperation() const { return static_cast<TSMP_Operation>(Operation); }
    int32_t BufferKB() const { return TSMP_Workload::BufferKB(MemorySize); }
    // The code type of a CodeType item; a code that is no item is no
    // Assembly, so it gets the compiled kernels (TSMP_Kernels::Of).
    static TSMP_CodeType CodeTypeOf(int32_t codeType) {
        return static_cast<TSMP_CodeType>(codeType);
    }

    // A suspended worker of these selections with the kernels of a CodeType
    // item, on `system` (the program's unless a test or benchmark gives one).
    std::unique_ptr<TSMP_Worker> NewWorker(int32_t codeType, TSMP_WorkerSystem system = {}) const {
        return std::make_unique<TSMP_Worker>(TSMP_Kernels::Of(CodeTypeOf(codeType)),
                                             WorkerOperation(), BufferKB(), system);
    }
};

// What makes a run's workers: a suspended worker of the selections and a
// CodeType code. The program's is SMP_ProgramWorker, on the system; a test or
// a benchmark gives the run controller one of its own.
using TSMP_WorkerFactory =
    std::function<std::unique_ptr<TSMP_Worker>(const TSMP_Selection& selection, int32_t codeType)>;

inline std::unique_ptr<TSMP_Worker> SMP_ProgramWorker(const TSMP_Selection& selection,
                                                      int32_t codeType) {
    return selection.NewWorker(codeType);
}
