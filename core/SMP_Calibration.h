// When one worker's rate has settled: the rule a run change follows before it
// takes that worker's rate as 100 percent.
#pragma once

#include <cstdint>

// Fed once per timer tick with the worker's latest window as it publishes it
// (TSMP_Worker::Window). A tick that finds a window is a sample; most samples
// see a window they have seen before. The rule:
// - the first window of the worker is its warm-up (it overlaps the thread's
//   start, its buffer's first touch and whatever the machine did meanwhile):
//   it is never compared and never the base;
// - a sample is compared only when it brings a new window that directly
//   follows the one before it, and with that one: a repeated reading never
//   counts as agreement;
// - the calibration ends at the first such comparison within 1 percent, from
//   the fifth sample on, or at the sample limit regardless, and its base is
//   the window the last sample saw. At the limit it still waits for a window
//   after the warm-up, so the warm-up is never the base;
// - after MaxTicks ticks it ends regardless, with no base (0), so that a
//   worker that publishes no window after its warm-up (a thread the machine
//   never gives a processor) cannot hold the run change for ever.
// Why these limits: docs/architecture.md, "When a calibration ends".
class TSMP_Calibration {
public:
    enum { MinSamples = 5, MaxSamples = 13, MaxTicks = 120 };

    // Called on every tick of the calibration, whatever the worker published.
    void Sample(uint64_t window);

    bool Done() const { return FDone; }
    // The base once Done(): the pass count of the last window sampled.
    int32_t Last() const { return FLast; }
    int32_t Samples() const { return FSamples; }

private:
    int32_t FSamples = 0;
    int32_t Ticks = 0; // every call of Sample(), a sample or not
    uint32_t Seen = 0; // the number of the latest window sampled; 0: none
    int32_t SeenCount = 0;
    int32_t FLast = 0;
    bool FDone = false;
};
