// The window benchmarks' way to let a run change end: its calibration goes on
// at the window's ticks, after the event that began it has returned.
#pragma once

#include "SMP_QtWindow.h"

#include <QEventLoop>
#include <QTimer>

// Runs the window's events until no run change is under way (at once when
// none is), or for a minute at the most. The change is under way while the
// window is busy, as assistive technology is told: from the event that
// begins it to the tick that ends its calibration.
inline void RunUntilSettled(const TSMP_QtWindow& window) {
    if (!window.Busy())
        return;
    QEventLoop loop;
    // After the window's own handler of the same tick, which ends the change.
    QObject::connect(window.findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout, &loop,
                     [&window, &loop] {
                         if (!window.Busy())
                             loop.quit();
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}
