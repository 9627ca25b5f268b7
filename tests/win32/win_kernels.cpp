// Every kernel of both code types as the Windows build compiles them
// (mingw-w64, the Windows x64 calling convention, where the hand-written
// loops' rsi and rdi belong to the caller), run once under Wine over a buffer
// prepared as the worker prepares it. This program is also what the
// machine-code check reads until the Windows window links the kernels.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "SMP_ATask.h"
#include "SMP_CTask.h"
#include "SMP_Sine.h"

#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct TBlocks {
    TBlocks() : Buffer(128 * 1024), Histogram(256, 0xDEADBEEF) {
        for (size_t i = 0; i < Buffer.size(); ++i)
            Buffer[i] = static_cast<uint8_t>(i);
        Work.Buffer = Buffer.data();
        Work.Histogram = Histogram.data();
        Work.BufferKB = 128;
        Work.BufferBytes = Buffer.size();
    }
    std::vector<uint8_t> Buffer;
    std::vector<uint32_t> Histogram;
    TSMP_Work Work;
};

using TByte = std::function<uint8_t(size_t)>; // byte i after one pass

struct TCase {
    int32_t Operation;
    bool Scrambled; // the buffer starts as 0x5A everywhere, so every byte must be written
    TByte Assembly, Cpp;
    uint32_t PerCounter; // each histogram counter after one pass
};

} // namespace

TEST_CASE("each kernel of both code types does one pass of its operation") {
    const TByte same = [](size_t i) { return static_cast<uint8_t>(i); };
    const TByte zero = [](size_t) { return uint8_t{0}; };
    const TByte plusOne = [](size_t i) { return static_cast<uint8_t>(i + 1); };
    const TByte split = [](size_t i) { return uint8_t(i % 256 > 128 ? 255 : 0); };
    constexpr uint32_t Untouched = 0xDEADBEEF;
    // The "Assembly" write stores 0, the "C++" one the byte's index.
    const TCase cases[] = {
        {TSMP_Thread::MemoryRead, false, same, same, Untouched},
        {TSMP_Thread::MemoryWrite, true, zero, same, Untouched},
        {TSMP_Thread::MemoryReadWrite, false, plusOne, plusOne, Untouched},
        {TSMP_Thread::MemoryHistogram, false, same, same, 128 * 1024 / 256},
        {TSMP_Thread::MemoryThreshold, false, split, split, Untouched},
    };
    for (const bool assembly : {true, false}) {
        for (const TCase& c : cases) {
            const std::string codeType = assembly ? "Assembly" : "C++";
            CAPTURE(codeType);
            CAPTURE(c.Operation);
            const TSMP_Pass pass =
                assembly ? TSMP_AThread::Kernel(c.Operation) : TSMP_CThread::Kernel(c.Operation);
            const TByte& expected = assembly ? c.Assembly : c.Cpp;
            TBlocks blocks;
            if (c.Scrambled)
                std::fill(blocks.Buffer.begin(), blocks.Buffer.end(), uint8_t{0x5A});
            pass(blocks.Work);
            size_t wrong = 0;
            for (size_t i = 0; i < blocks.Buffer.size(); ++i)
                wrong += blocks.Buffer[i] != expected(i);
            CHECK(wrong == 0);
            size_t counters = 0;
            for (uint32_t counter : blocks.Histogram)
                counters += counter != c.PerCounter;
            CHECK(counters == 0);
        }
    }
}

TEST_CASE("the sine kernel's sine is the system's and agrees with the linked one") {
    INFO("SMP_Sine is ", SMP_SineSource());
    // Every Windows the program supports under Wine has ucrtbase.dll.
    CHECK(std::string(SMP_SineSource()) == "ucrtbase.dll");
    for (int i = 0; i < 4096; i += 97)
        CHECK(SMP_Sine(i * 0.025) == doctest::Approx(std::sin(i * 0.025)).epsilon(1e-15));
    TBlocks blocks;
    TSMP_Thread::SinePass(blocks.Work); // runs, and touches neither block
    CHECK(blocks.Buffer[200] == 200);
    CHECK(blocks.Histogram[0] == 0xDEADBEEF);
}
