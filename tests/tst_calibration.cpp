// The rule that ends a calibration, fed with the windows a worker publishes
// as the timer ticks see them.
#include "SMP_Calibration.h"
#include "SMP_Worker.h"

#include <doctest.h>

#include <string>
#include <vector>

namespace {

// What the ticks of one calibration see: runs of equal readings, as a worker
// that publishes once a second looks to a sampler four times a second.
struct TRun {
    uint32_t Number; // the window's number; 0: nothing published yet
    int32_t Count;
    int Ticks;
};

struct TRule {
    const char* Name;
    std::vector<TRun> Script;
    int EndsAtSample; // 0: still waiting after the script
    int32_t Base;
};

} // namespace

TEST_CASE("a calibration ends on two agreeing windows after the warm-up, or at the limit") {
    const TRule rules[] = {
        // A worker started with the timer: nothing for four ticks, then a new
        // window every fourth tick.
        {"settles on the second window after the warm-up",
         {{0, 0, 4}, {1, 900, 4}, {2, 1000, 4}, {3, 1005, 1}},
         9,
         1005},
        {"a repeated reading is never agreement",
         {{1, 1000, 4}, {2, 1000, 4}, {3, 1000, 1}},
         9,
         1000},
        // The old rule stopped here at the fifth tick: two equal readings of one window.
        {"the warm-up agreeing with the next window is no agreement",
         {{1, 1000, 4}, {2, 1000, 1}},
         0,
         0},
        {"a slow warm-up is neither compared nor the base",
         {{1, 2650, 4}, {2, 1000, 4}, {3, 1003, 1}},
         9,
         1003},
        {"a move of more than 1 percent goes on to the next window",
         {{1, 1000, 2}, {2, 1000, 2}, {3, 1030, 2}, {4, 1031, 1}},
         7,
         1031},
        {"exactly 1 percent settles", {{1, 1000, 4}, {2, 990, 4}, {3, 1000, 1}}, 9, 1000},
        {"a window missed between two samples is no pair",
         {{1, 1000, 2}, {2, 1000, 2}, {4, 1000, 2}, {5, 1000, 1}},
         7,
         1000},
        {"a rate that never settles ends at the limit with the last window",
         {{1, 1000, 4}, {2, 1000, 4}, {3, 2000, 4}, {4, 1000, 4}, {5, 2000, 4}},
         TSMP_Calibration::MaxSamples,
         1000},
        {"at the limit it still waits for a window after the warm-up",
         {{1, 1000, 20}, {2, 700, 1}},
         21,
         700},
        {"zero counts are not samples",
         {{0, 0, 10}, {1, 0, 3}, {1, 1000, 4}, {2, 1000, 4}, {3, 1000, 1}},
         9,
         1000},
    };
    for (const TRule& rule : rules) {
        INFO(std::string(rule.Name));
        TSMP_Calibration calibration;
        int endedAt = 0;
        for (const TRun& run : rule.Script) {
            for (int tick = 0; tick < run.Ticks; ++tick) {
                calibration.Sample(TSMP_Worker::PackWindow(run.Number, run.Count));
                if (calibration.Done() && !endedAt)
                    endedAt = calibration.Samples();
            }
        }
        CHECK(endedAt == rule.EndsAtSample);
        CHECK(calibration.Done() == (rule.EndsAtSample != 0));
        if (calibration.Done())
            CHECK(calibration.Last() == rule.Base);
        if (endedAt) {
            // Once ended, further ticks change nothing.
            calibration.Sample(TSMP_Worker::PackWindow(99, 1));
            CHECK(calibration.Samples() == endedAt);
            CHECK(calibration.Last() == rule.Base);
        }
    }
}

TEST_CASE("a calibration whose worker publishes nothing after its warm-up ends at the tick limit") {
    const struct {
        const char* Name;
        uint32_t Number;
        int32_t Count;
    } workers[] = {{"nothing published", 0, 0}, {"only the warm-up", 1, 1000}};
    for (const auto& worker : workers) {
        INFO(std::string(worker.Name));
        TSMP_Calibration calibration;
        for (int tick = 1; tick < TSMP_Calibration::MaxTicks; ++tick)
            calibration.Sample(TSMP_Worker::PackWindow(worker.Number, worker.Count));
        CHECK_FALSE(calibration.Done());
        calibration.Sample(TSMP_Worker::PackWindow(worker.Number, worker.Count));
        CHECK(calibration.Done());
        CHECK(calibration.Last() == 0); // no base: the warm-up is never one
    }
}
