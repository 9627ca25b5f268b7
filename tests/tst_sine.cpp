// The sine kernel of both code types calls the C library's sine once per KB of
// the selected size, with the arguments 0, 0.025, 0.05, ...  This executable
// defines its own sin(), which takes the place of the C library's for every
// call the kernels make, and records the arguments.
#include "SMP_ATask.h"
#include "SMP_CTask.h"

#include <QTest>

#include <vector>

static std::vector<double> SineArguments;

extern "C" double sin(double x) {
    SineArguments.push_back(x);
    return x;
}

class TestSine : public QObject {
    Q_OBJECT
private slots:
    void oneSinePerKilobyte_data() {
        QTest::addColumn<bool>("assembly");
        QTest::addColumn<int>("sizeCode");
        QTest::addColumn<int>("sines");
        QTest::newRow("Assembly 128K") << true << 0 << 128;
        QTest::newRow("Assembly 4096K") << true << 5 << 4096;
        QTest::newRow("C++ 128K") << false << 0 << 128;
        QTest::newRow("C++ 4096K") << false << 5 << 4096;
    }
    void oneSinePerKilobyte() {
        QFETCH(bool, assembly);
        QFETCH(int, sizeCode);
        QFETCH(int, sines);
        TSMP_Work work; // the sine touches no buffer
        work.BufferKB = TSMP_Thread::BufferKBFor(sizeCode);
        const TSMP_Pass pass = assembly ? TSMP_AThread::Kernel(TSMP_Thread::SineCalculation)
                                        : TSMP_CThread::Kernel(TSMP_Thread::SineCalculation);
        SineArguments.clear();
        pass(work);
        QCOMPARE(SineArguments.size(), size_t(sines));
        for (int i = 0; i < sines; ++i)
            QVERIFY2(SineArguments[size_t(i)] == i * 0.025, qPrintable(QString::number(i)));
    }
};

QTEST_APPLESS_MAIN(TestSine)
#include "tst_sine.moc"
