// Time running Speed times faster than real time, for tests that run whole
// calibrations: one clock for the workers (nanoseconds, as a worker's clock
// reads them) and, on the same time, for a display timer (milliseconds,
// wrapping at 32 bits). A one-second rate window lasts 1/Speed of a second.
#pragma once

#include "SMP_System.h"

#include <cstdint>

template <uint64_t Speed> struct TFastClock {
    static uint64_t Nanoseconds(void*) { return TSMP_System::Nanoseconds() * Speed; }
    static uint32_t Milliseconds() {
        return static_cast<uint32_t>(TSMP_System::Nanoseconds() * Speed / 1'000'000);
    }
};
