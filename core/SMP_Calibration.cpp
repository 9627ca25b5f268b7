#include "SMP_Calibration.h"

#include "SMP_Worker.h"

#include <cmath>

void TSMP_Calibration::Sample(uint64_t window) {
    const uint32_t number = TSMP_Worker::WindowNumber(window);
    const int32_t count = TSMP_Worker::WindowCount(window);
    if (Finished)
        return;
    if (++Ticks >= MaxTicks)
        Finished = true; // with the base of the last window after the warm-up, if any
    if (number == 0 || count <= 0)
        return; // no rate published yet: the wait goes on
    ++SampleCount;

    double change = 1.0;
    if (number != Seen) {
        // Two consecutive windows, neither of them the warm-up.
        if (number >= 3 && Seen == number - 1)
            change = std::fabs(static_cast<double>(count) - SeenCount) / count;
        Seen = number;
        SeenCount = count;
    }
    if (number < 2)
        return;
    Base = count;
    Finished =
        Finished || (SampleCount >= MinSamples && change <= 0.01) || SampleCount >= MaxSamples;
}
