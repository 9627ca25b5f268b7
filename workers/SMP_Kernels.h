// The kernels the workers run: one set per code type, one pass per operation
// code, the same sine in both sets.
#pragma once

#include "SMP_AssemblyKernels.h"
#include "SMP_CompiledKernels.h"

struct TSMP_Kernels {
    // The sets, indexed by CodeType code, as TSMP_Form::CodeTypeItems.
    static const TSMP_KernelSet Sets[TSMP_Form::CodeTypeCount];
    // The set of a CodeType code: 0 ("Assembly") the hand-written kernels,
    // any other the compiled ones.
    static const TSMP_KernelSet& Of(int32_t codeType) {
        return Sets[codeType == TSMP_Form::Assembly ? TSMP_Form::Assembly : TSMP_Form::Compiled];
    }

    // The sine kernel of both sets, and the pass of a code that is no operation.
    static void SinePass(const TSMP_Work& work);
    static void EmptyPass(const TSMP_Work& work);

    // The set of one code type's kernels (TSMP_AssemblyKernels or
    // TSMP_CompiledKernels), each at its operation's code.
    template <class TCode> static constexpr TSMP_KernelSet SetOf() {
        TSMP_KernelSet set{};
        set.Passes[TSMP_Form::SineCalculation] = SinePass;
        set.Passes[TSMP_Form::MemoryRead] = TCode::ReadPass;
        set.Passes[TSMP_Form::MemoryWrite] = TCode::WritePass;
        set.Passes[TSMP_Form::MemoryReadWrite] = TCode::ReadWritePass;
        set.Passes[TSMP_Form::MemoryHistogram] = TCode::HistogramPass;
        set.Passes[TSMP_Form::MemoryThreshold] = TCode::ThresholdPass;
        return set;
    }
};
