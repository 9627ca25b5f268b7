// One pass, or a few, of every kernel of both code types over a real buffer.
#include "SMP_ATask.h"
#include "SMP_CTask.h"

#include <QTest>

#include <cstdlib>
#include <vector>

namespace {

enum CodeType { Assembly, Cpp };

TSMP_Pass KernelOf(int codeType, int32_t operation) {
    return codeType == Assembly ? TSMP_AThread::Kernel(operation) : TSMP_CThread::Kernel(operation);
}

// A buffer as the worker prepares it: byte i holds i modulo 256, and a
// histogram full of leftovers the kernel has to clear.
struct Blocks {
    explicit Blocks(int32_t sizeCode) {
        Work.BufferKB = TSMP_Thread::BufferKBFor(sizeCode);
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
template <typename Expected> qsizetype FirstMismatch(const Blocks& blocks, Expected expected) {
    for (size_t i = 0; i < blocks.Buffer.size(); ++i)
        if (blocks.Buffer[i] != expected(i))
            return static_cast<qsizetype>(i);
    return -1;
}

void CodeTypeColumns() {
    QTest::addColumn<int>("codeType");
    QTest::addColumn<int>("sizeCode");
    for (int size : {0, 5}) {
        QTest::addRow("Assembly %dK", TSMP_Thread::BufferKBFor(size)) << int(Assembly) << size;
        QTest::addRow("C++ %dK", TSMP_Thread::BufferKBFor(size)) << int(Cpp) << size;
    }
}

} // namespace

class TestKernels : public QObject {
    Q_OBJECT
private slots:
    void histogramCountsEveryByte_data() { CodeTypeColumns(); }
    void histogramCountsEveryByte() {
        QFETCH(int, codeType);
        QFETCH(int, sizeCode);
        Blocks blocks(sizeCode);
        const uint32_t perValue = static_cast<uint32_t>(blocks.Work.BufferBytes / 256);
        QCOMPARE(perValue, sizeCode == 0 ? 512u : 16384u);
        for (int pass = 0; pass < 2; ++pass) { // the second pass starts from cleared counters
            KernelOf(codeType, TSMP_Thread::MemoryHistogram)(blocks.Work);
            for (int value = 0; value < 256; ++value)
                QCOMPARE(blocks.Histogram[value], perValue);
        }
        QCOMPARE(FirstMismatch(blocks, [](size_t i) { return uint8_t(i); }), qsizetype(-1));
    }

    void thresholdSplitsAt128AndIsIdempotent_data() { CodeTypeColumns(); }
    void thresholdSplitsAt128AndIsIdempotent() {
        QFETCH(int, codeType);
        QFETCH(int, sizeCode);
        Blocks blocks(sizeCode);
        // 0..128 become 0, 129..255 become 255: 129 zeros then 127 bytes of 255 per 256.
        auto expected = [](size_t i) { return uint8_t(i % 256 > 128 ? 255 : 0); };
        KernelOf(codeType, TSMP_Thread::MemoryThreshold)(blocks.Work);
        QCOMPARE(FirstMismatch(blocks, expected), qsizetype(-1));
        KernelOf(codeType, TSMP_Thread::MemoryThreshold)(blocks.Work);
        QCOMPARE(FirstMismatch(blocks, expected), qsizetype(-1));
    }

    void writePattern_data() { CodeTypeColumns(); }
    void writePattern() {
        QFETCH(int, codeType);
        QFETCH(int, sizeCode);
        Blocks blocks(sizeCode);
        // Start from something else, so the pass has to write every byte.
        std::fill(blocks.Buffer.begin(), blocks.Buffer.end(), uint8_t(0x5A));
        KernelOf(codeType, TSMP_Thread::MemoryWrite)(blocks.Work);
        if (codeType == Assembly)
            QCOMPARE(FirstMismatch(blocks, [](size_t) { return uint8_t(0); }), qsizetype(-1));
        else
            QCOMPARE(FirstMismatch(blocks, [](size_t i) { return uint8_t(i); }), qsizetype(-1));
    }

    void readWriteAddsOnePerPass_data() {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<int>("passes");
        for (int passes : {1, 3, 257}) {
            QTest::addRow("Assembly x%d", passes) << int(Assembly) << passes;
            QTest::addRow("C++ x%d", passes) << int(Cpp) << passes;
        }
    }
    void readWriteAddsOnePerPass() {
        QFETCH(int, codeType);
        QFETCH(int, passes);
        Blocks blocks(0);
        for (int pass = 0; pass < passes; ++pass)
            KernelOf(codeType, TSMP_Thread::MemoryReadWrite)(blocks.Work);
        auto expected = [passes](size_t i) { return uint8_t((i + size_t(passes)) % 256); };
        QCOMPARE(FirstMismatch(blocks, expected), qsizetype(-1));
    }

    // Read, the sine and unknown codes leave the buffer and the counters alone.
    void passesThatChangeNothing_data() {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<int>("operation");
        for (int operation :
             {int(TSMP_Thread::MemoryRead), int(TSMP_Thread::SineCalculation), 6, -1}) {
            QTest::addRow("Assembly op %d", operation) << int(Assembly) << operation;
            QTest::addRow("C++ op %d", operation) << int(Cpp) << operation;
        }
    }
    void passesThatChangeNothing() {
        QFETCH(int, codeType);
        QFETCH(int, operation);
        Blocks blocks(0);
        KernelOf(codeType, operation)(blocks.Work);
        QCOMPARE(FirstMismatch(blocks, [](size_t i) { return uint8_t(i); }), qsizetype(-1));
        QCOMPARE(blocks.Histogram, std::vector<uint32_t>(256, 0xDEADBEEF));
    }
};

QTEST_APPLESS_MAIN(TestKernels)
#include "tst_kernels.moc"
