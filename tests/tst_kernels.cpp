// One pass, or a few, of every kernel of both code types over a real buffer.
#include "SMP_Form.h"
#include "SMP_Kernels.h"

#include <doctest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using TCodeType = TSMP_CodeType;
constexpr TCodeType Assembly = TSMP_CodeType::Assembly, Cpp = TSMP_CodeType::Compiled;

TSMP_Pass KernelOf(TCodeType codeType, TSMP_Operation operation) {
    return TSMP_Kernels::Of(codeType).For(operation);
}

const char* NameOf(TCodeType codeType) {
    return TSMP_Form::CodeTypeItems[int32_t(codeType)];
}

// A buffer as the worker prepares it: byte i holds i modulo 256, and a
// histogram full of leftovers the kernel has to clear.
struct TBlocks {
    explicit TBlocks(int32_t sizeCode) {
        Work.BufferKB = TSMP_Workload::BufferKB(sizeCode);
        Work.BufferBytes = static_cast<size_t>(Work.BufferKB) * 1024;
        Buffer.resize(Work.BufferBytes);
        for (size_t i = 0; i < Buffer.size(); ++i)
            Buffer[i] = static_cast<uint8_t>(i);
        Histogram.assign(256, 0xDEADBEEF);
        Work.Buffer = Buffer.data();
        Work.Histogram = Histogram.data();
    }
    std::vector<uint8_t> Buffer;
    std::vector<uint32_t> Histogram;
    TSMP_Work Work;
};

// The first offset where the buffer differs from expected(i), or -1.
template <typename TExpected> ptrdiff_t FirstMismatch(const TBlocks& blocks, TExpected expected) {
    for (size_t i = 0; i < blocks.Buffer.size(); ++i)
        if (blocks.Buffer[i] != expected(i))
            return static_cast<ptrdiff_t>(i);
    return -1;
}

uint8_t Pattern(size_t i) {
    return static_cast<uint8_t>(i);
}

// Both code types at the smallest and the largest buffer.
struct TKernelRow {
    TCodeType CodeType;
    int32_t SizeCode;
    std::string Name() const {
        return std::string(NameOf(CodeType)) + " " +
               std::to_string(TSMP_Workload::BufferKB(SizeCode)) + "K";
    }
};
const TKernelRow KernelRows[] = {{Assembly, 0}, {Cpp, 0}, {Assembly, 5}, {Cpp, 5}};

} // namespace

TEST_CASE("the histogram counts every byte and starts from cleared counters") {
    for (const TKernelRow& row : KernelRows) {
        INFO(row.Name());
        TBlocks blocks(row.SizeCode);
        const uint32_t perValue = static_cast<uint32_t>(blocks.Work.BufferBytes / 256);
        CHECK(perValue == (row.SizeCode == 0 ? 512u : 16384u));
        for (int pass = 0; pass < 2; ++pass) { // the second pass starts from cleared counters
            KernelOf(row.CodeType, TSMP_Operation::MemoryHistogram)(blocks.Work);
            CHECK(blocks.Histogram == std::vector<uint32_t>(256, perValue));
        }
        CHECK(FirstMismatch(blocks, Pattern) == -1);
    }
}

TEST_CASE("the threshold splits at 128 and a second pass changes nothing") {
    for (const TKernelRow& row : KernelRows) {
        INFO(row.Name());
        TBlocks blocks(row.SizeCode);
        // 0..128 become 0, 129..255 become 255: 129 zeros then 127 bytes of 255 per 256.
        const auto expected = [](size_t i) { return uint8_t(i % 256 > 128 ? 255 : 0); };
        KernelOf(row.CodeType, TSMP_Operation::MemoryThreshold)(blocks.Work);
        CHECK(FirstMismatch(blocks, expected) == -1);
        KernelOf(row.CodeType, TSMP_Operation::MemoryThreshold)(blocks.Work);
        CHECK(FirstMismatch(blocks, expected) == -1);
    }
}

TEST_CASE("the write pass writes every byte: zeros in Assembly, the index in C++") {
    for (const TKernelRow& row : KernelRows) {
        INFO(row.Name());
        TBlocks blocks(row.SizeCode);
        // Start from something else, so the pass has to write every byte.
        std::fill(blocks.Buffer.begin(), blocks.Buffer.end(), uint8_t(0x5A));
        KernelOf(row.CodeType, TSMP_Operation::MemoryWrite)(blocks.Work);
        if (row.CodeType == Assembly)
            CHECK(FirstMismatch(blocks, [](size_t) { return uint8_t(0); }) == -1);
        else
            CHECK(FirstMismatch(blocks, Pattern) == -1);
    }
}

TEST_CASE("the read/write pass adds one to every byte per pass") {
    for (TCodeType codeType : {Assembly, Cpp}) {
        for (int passes : {1, 3, 257}) {
            INFO(std::string(NameOf(codeType)), " x", passes);
            TBlocks blocks(0);
            for (int pass = 0; pass < passes; ++pass)
                KernelOf(codeType, TSMP_Operation::MemoryReadWrite)(blocks.Work);
            const auto expected = [passes](size_t i) {
                return uint8_t((i + size_t(passes)) % 256);
            };
            CHECK(FirstMismatch(blocks, expected) == -1);
        }
    }
}

// Read, the sine and unknown codes leave the buffer and the counters alone.
TEST_CASE("read, sine and unknown operation codes change neither buffer nor counters") {
    for (TCodeType codeType : {Assembly, Cpp}) {
        for (int32_t operation :
             {int32_t(TSMP_Operation::MemoryRead), int32_t(TSMP_Operation::SineCalculation),
              TSMP_Workload::OperationCount, int32_t(-1)}) {
            INFO(std::string(NameOf(codeType)), " operation ", operation);
            TBlocks blocks(0);
            KernelOf(codeType, TSMP_Operation(operation))(blocks.Work);
            CHECK(FirstMismatch(blocks, Pattern) == -1);
            CHECK(blocks.Histogram == std::vector<uint32_t>(256, 0xDEADBEEF));
        }
    }
}
