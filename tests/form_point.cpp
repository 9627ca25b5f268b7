// Prints where to click on a control of the Qt test window, as "X,Y" in the
// window's client area at scale 1, for scripts that drive the program:
//
//   form_point CONTROL            the middle of the control's place in the form
//   form_point RADIOGROUP ITEM    the middle of an item's button and text
//   form_point TRACKBAR POSITION  the middle of the track bar's thumb there
//
// CONTROL is a control's name in the form (Operation, TrackBar1, ...). The
// items and the thumb are where the Qt window puts them: the window is made
// (never shown, so no worker starts) on the offscreen platform.
#include "SMP_QtWindow.h"
#include "fast_window.h"
#include "window_controls.h"

#include <QApplication>
#include <QResizeEvent>
#include <QStyleOptionButton>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: form_point CONTROL [ITEM|POSITION]\n");
        return 2;
    }
    const TSMP_ControlSpec* spec = nullptr;
    for (const TSMP_ControlSpec& each : TSMP_Form::Controls)
        if (std::strcmp(each.Name, argv[1]) == 0)
            spec = &each;
    if (!spec || spec->Kind == TSMP_ControlKind::Timer) {
        std::fprintf(stderr, "form_point: no control %s in the form\n", argv[1]);
        return 2;
    }
    const TSMP_Rect rect = TSMP_Form::InWindow(spec->Id);
    if (argc == 2) {
        std::printf("%d,%d\n", rect.Left + rect.Width / 2, rect.Top + rect.Height / 2);
        return 0;
    }
    const int index = std::stoi(argv[2]);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_SCALE_FACTOR");
    QApplication application(argc, argv);
    TSMP_QtWindow window;
    QWidget* control = TWindowControls(window).Widget(spec->Id);
    QPoint point;
    if (auto* group = qobject_cast<TSMP_RadioGroup*>(control)) {
        if (index < 0 || index >= spec->ItemCount) {
            std::fprintf(stderr, "form_point: %s has no item %d\n", spec->Name, index);
            return 2;
        }
        // The items are placed when the group gets its size, as on showing.
        QResizeEvent resize(group->size(), group->size());
        QCoreApplication::sendEvent(group, &resize);
        // Where a click selects the item: its indicator and its text.
        QRadioButton* item = group->Button(index);
        QStyleOptionButton option;
        option.initFrom(item);
        option.text = item->text();
        const QRect click =
            item->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, item);
        point = item->mapTo(&window, click.center());
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        if (index < slider->minimum() || index > slider->maximum()) {
            std::fprintf(stderr, "form_point: %s has no position %d\n", spec->Name, index);
            return 2;
        }
        point = slider->mapTo(&window, HandleCentre(slider, index));
    } else {
        std::fprintf(stderr, "form_point: %s has no items\n", spec->Name);
        return 2;
    }
    std::printf("%d,%d\n", point.x(), point.y());
    return 0;
}
