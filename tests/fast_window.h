// The test window with time running faster: the workers' clock and the
// display timer go 20 times faster than in the program, so a calibration
// takes a fraction of a second. Its workers' bodies are counted
// (TLiveBlocks::Bodies()).
#pragma once

#include "SMP_QtWindow.h"
#include "fast_clock.h"
#include "live_blocks.h"

#include <QStyle>

constexpr uint32_t Speed = 20;
constexpr auto FastClock = TFastClock<Speed>::Nanoseconds;

inline TSMP_QtWindow* NewFastWindow() {
    auto* window =
        new TSMP_QtWindow(nullptr, [](const TSMP_Selection& selection, int32_t codeType) {
            return selection.NewWorker(codeType, TLiveBlocks::System({FastClock}));
        });
    window->Timer1->setInterval(TSMP_Form::TimerInterval / Speed);
    return window;
}

// Where the track bar's handle is drawn for a value.
inline QPoint HandleCentre(QSlider* slider, int value) {
    const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                  slider->width() - length);
    return {x + length / 2, slider->height() / 2};
}
