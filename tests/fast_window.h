// The test window with time running faster: the workers' clock and the
// display timer go 20 times faster than in the program, so a calibration
// takes a fraction of a second.
#pragma once

#include "SMP_AssemblyKernels.h"
#include "SMP_CompiledKernels.h"
#include "SMP_QtWindow.h"

#include <QStyle>

constexpr uint32_t Speed = 20;

// A worker whose one-second rate window lasts 1/Speed of a second.
template <class TWorker> class TFastWorker : public TWorker {
public:
    using TWorker::TWorker;

protected:
    uint32_t Tick() override { return TSMP_System::Tick() * Speed; }
};

inline TSMP_QtWindow* NewFastWindow() {
    auto* window = new TSMP_QtWindow;
    window->Timer1->setInterval(TSMP_Form::TimerInterval / Speed);
    window->Controller.NewWorker = [](const TSMP_Selection& selection,
                                      int32_t codeType) -> TSMP_Worker* {
        if (codeType == 0)
            return new TFastWorker<TSMP_AssemblyWorker>(selection);
        return new TFastWorker<TSMP_CompiledWorker>(selection);
    };
    return window;
}

// Where the track bar's handle is drawn for a value.
inline QPoint HandleCentre(QSlider* slider, int value) {
    const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                  slider->width() - length);
    return {x + length / 2, slider->height() / 2};
}
