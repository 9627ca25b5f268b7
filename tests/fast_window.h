// The test window with time running faster: the workers' clock and the
// display timer go 20 times faster than in the program, so a calibration
// takes a fraction of a second. Its workers' bodies are counted
// (TLiveBlocks::Bodies()).
#pragma once

#include "fast_clock.h"
#include "window_controls.h"

#include <QStyle>

constexpr uint32_t Speed = 20;
constexpr auto FastClock = TFastClock<Speed>::Nanoseconds;

inline TTestWindow* NewFastWindow() {
    auto* window = new TTestWindow({FastClock});
    window->Form.Timer1->setInterval(TSMP_Form::TimerInterval / Speed);
    return window;
}

// Where the track bar's handle is drawn for a value.
inline QPoint HandleCentre(QSlider* slider, int value) {
    const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                  slider->width() - length);
    return {x + length / 2, slider->height() / 2};
}
