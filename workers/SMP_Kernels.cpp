// The kernel sets, and the kernels both sets share. Built with the kernels'
// options (workers/CMakeLists.txt), so every sine is computed as written.
#include "SMP_Kernels.h"
#include "SMP_Sine.h"

#include <cmath>

const TSMP_KernelSet TSMP_Kernels::Sets[TSMP_Workload::CodeTypeCount] = {
    SetOf<TSMP_AssemblyKernels>(), // TSMP_CodeType::Assembly
    SetOf<TSMP_CompiledKernels>(), // TSMP_CodeType::Compiled
};

TSMP_Pass TSMP_KernelSet::For(TSMP_Operation operation) const {
    const int32_t code = static_cast<int32_t>(operation);
    return code >= 0 && code < TSMP_Workload::OperationCount ? Passes[code]
                                                             : TSMP_Kernels::EmptyPass;
}

void TSMP_Kernels::SinePass(const TSMP_Work& work) {
    // The result goes to a volatile local: every sine is computed and stored.
    [[maybe_unused]] volatile double result;
    const int32_t count = work.BufferKB;
    for (int32_t i = 0; i < count; ++i)
#if defined(_WIN32)
        result = SMP_Sine(i * 0.025); // the system's SSE2 sine (SMP_Sine.h)
#else
        result = std::sin(i * 0.025);
#endif
}

void TSMP_Kernels::EmptyPass(const TSMP_Work&) {}
