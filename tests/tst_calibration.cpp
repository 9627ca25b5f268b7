// The rule that ends a calibration, fed with the windows a worker publishes
// as the timer ticks see them.
#include "SMP_Calibration.h"
#include "SMP_Thread.h"

#include <QTest>

#include <vector>

namespace {

// What the ticks of one calibration see: runs of equal readings, as a worker
// that publishes once a second looks to a sampler four times a second.
struct TRun {
    uint32_t Number; // the window's number; 0: nothing published yet
    int32_t Count;
    int Ticks;
};
using TScript = std::vector<TRun>;

} // namespace

Q_DECLARE_METATYPE(TScript)

class TestCalibration : public QObject {
    Q_OBJECT

private slots:
    void rule_data() {
        QTest::addColumn<TScript>("script");
        QTest::addColumn<int>("endsAtSample"); // 0: still waiting after the script
        QTest::addColumn<int>("base");

        // A worker started with the timer: nothing for four ticks, then a new
        // window every fourth tick.
        QTest::newRow("settles on the second window after the warm-up")
            << TScript{{0, 0, 4}, {1, 900, 4}, {2, 1000, 4}, {3, 1005, 1}} << 9 << 1005;
        QTest::newRow("a repeated reading is never agreement")
            << TScript{{1, 1000, 4}, {2, 1000, 4}, {3, 1000, 1}} << 9 << 1000;
        // The old rule stopped here at the fifth tick: two equal readings of one window.
        QTest::newRow("the warm-up agreeing with the next window is no agreement")
            << TScript{{1, 1000, 4}, {2, 1000, 1}} << 0 << 0;
        QTest::newRow("a slow warm-up is neither compared nor the base")
            << TScript{{1, 2650, 4}, {2, 1000, 4}, {3, 1003, 1}} << 9 << 1003;
        QTest::newRow("a move of more than 1 percent goes on to the next window")
            << TScript{{1, 1000, 2}, {2, 1000, 2}, {3, 1030, 2}, {4, 1031, 1}} << 7 << 1031;
        QTest::newRow("exactly 1 percent settles")
            << TScript{{1, 1000, 4}, {2, 990, 4}, {3, 1000, 1}} << 9 << 1000;
        QTest::newRow("a window missed between two samples is no pair")
            << TScript{{1, 1000, 2}, {2, 1000, 2}, {4, 1000, 2}, {5, 1000, 1}} << 7 << 1000;
        QTest::newRow("a rate that never settles ends at the limit with the last window")
            << TScript{{1, 1000, 4}, {2, 1000, 4}, {3, 2000, 4}, {4, 1000, 4}, {5, 2000, 4}}
            << int(TSMP_Calibration::MaxSamples) << 1000;
        QTest::newRow("at the limit it still waits for a window after the warm-up")
            << TScript{{1, 1000, 20}, {2, 700, 1}} << 21 << 700;
        QTest::newRow("zero counts are not samples")
            << TScript{{0, 0, 10}, {1, 0, 3}, {1, 1000, 4}, {2, 1000, 4}, {3, 1000, 1}} << 9
            << 1000;
    }
    void rule() {
        QFETCH(TScript, script);
        QFETCH(int, endsAtSample);
        QFETCH(int, base);

        TSMP_Calibration calibration;
        int endedAt = 0;
        for (const TRun& run : script) {
            for (int tick = 0; tick < run.Ticks; ++tick) {
                calibration.Sample(TSMP_Thread::PackWindow(run.Number, run.Count));
                if (calibration.Done() && !endedAt)
                    endedAt = calibration.Samples();
            }
        }
        QCOMPARE(endedAt, endsAtSample);
        QCOMPARE(calibration.Done(), endsAtSample != 0);
        if (calibration.Done())
            QCOMPARE(calibration.Last(), base);
        if (endedAt) {
            // Once ended, further ticks change nothing.
            calibration.Sample(TSMP_Thread::PackWindow(99, 1));
            QCOMPARE(calibration.Samples(), endedAt);
            QCOMPARE(calibration.Last(), base);
        }
    }
};

QTEST_APPLESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
