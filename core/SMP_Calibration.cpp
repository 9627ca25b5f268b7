#include "SMP_Calibration.h"

#include "SMP_Worker.h"

#include <cmath>

void TSMP_Calibration::Sample(uint64_t window) {
    const uint32_t number = TSMP_Worker::WindowNumber(window);
    const int32_t count = TSMP_Worker::WindowCount(window);
    if (FDone)
        return;
    if (++Ticks >= MaxTicks)
        FDone = true; // with the base of the last window after the warm-up, if any
    if (number == 0 || count <= 0)
        return; // no rate published yet: the wait goes on
    ++FSamples;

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
    FLast = count;
    FDone = FDone || (FSamples >= MinSamples && change <= 0.01) || FSamples >= MaxSamples;
}
