// The kernels the workers run: one set per code type, one pass per operation
// code, the same sine in both sets.
#pragma once

#include "SMP_AssemblyKernels.h"
#include "SMP_CompiledKernels.h"

struct TSMP_Kernels {
    // The sets, indexed by code type.
    static const TSMP_KernelSet Sets[TSMP_Workload::CodeTypeCount];
    // The set of a code type: Assembly the hand-written kernels, any other
    // code the compiled ones.
    static const TSMP_KernelSet& Of(TSMP_CodeType codeType) {
        return Sets[int32_t(codeType == TSMP_CodeType::Assembly ? TSMP_CodeType::Assembly
                                                                : TSMP_CodeType::Compiled)];
    }

    // The sine kernel of both sets, and the pass of a code that is no operation.
    static void SinePass(const TSMP_Work& work);
    static void EmptyPass(const TSMP_Work& work);

    // The set of one code type's kernels (TSMP_AssemblyKernels or
    // TSMP_CompiledKernels), each at its operation's code.
    template <class TCode> static constexpr TSMP_KernelSet SetOf() {
        TSMP_KernelSet set{};
        set.Passes[int32_t(TSMP_Operation::SineCalculation)] = SinePass;
        set.Passes[int32_t(TSMP_Operation::MemoryRead)] = TCode::ReadPass;
        set.Passes[int32_t(TSMP_Operation::MemoryWrite)] = TCode::WritePass;
        set.Passes[int32_t(TSMP_Operation::MemoryReadWrite)] = TCode::ReadWritePass;
        set.Passes[int32_t(TSMP_Operation::MemoryHistogram)] = TCode::HistogramPass;
        set.Passes[int32_t(TSMP_Operation::MemoryThreshold)] = TCode::ThresholdPass;
        return set;
    }
};
