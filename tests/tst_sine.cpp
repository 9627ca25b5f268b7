// The sine kernel of both code types calls the C library's sine once per KB of
// the selected size, with the arguments 0, 0.025, 0.05, ...  This executable
// defines its own sin(), which takes the place of the C library's for every
// call the kernels make, and records the arguments.
#include "SMP_Kernels.h"
#include "SMP_Sine.h"

#include <doctest.h>

#include <string>
#include <vector>

static std::vector<double> SineArguments;

extern "C" double sin(double x) {
    SineArguments.push_back(x);
    return x;
}

TEST_CASE("the sine kernel takes one sine per kilobyte, of 0, 0.025, 0.05, ...") {
#if defined(_WIN32)
    // Windows: the kernel calls the system's sine through SMP_Sine (SMP_Sine.h).
    SMP_SineTarget = sin;
#endif
    const struct {
        const char* Name;
        bool Assembly;
        int32_t SizeCode;
        size_t Sines;
    } rows[] = {
        {"Assembly 128K", true, 0, 128},
        {"Assembly 4096K", true, 5, 4096},
        {"C++ 128K", false, 0, 128},
        {"C++ 4096K", false, 5, 4096},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        TSMP_Work work; // the sine touches no buffer
        work.BufferKB = TSMP_Workload::BufferKB(row.SizeCode);
        const TSMP_Pass pass =
            TSMP_Kernels::Of(row.Assembly ? TSMP_CodeType::Assembly : TSMP_CodeType::Compiled)
                .For(TSMP_Operation::SineCalculation);
        SineArguments.clear();
        pass(work);
        REQUIRE(SineArguments.size() == row.Sines);
        for (size_t i = 0; i < row.Sines; ++i) {
            INFO("sine ", i);
            CHECK(SineArguments[i] == static_cast<double>(i) * 0.025);
        }
    }
}
