/*
 * Answers queries for the window's busy state and announces its changes.
 */
#include "SMP_QtAccessibility.h"

QAccessible::State TSMP_QtAccessibility::TWindowInterface::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = Busy(object());
    return state;
}

void TSMP_QtAccessibility::AnnounceBusy(QObject* window) {
    QAccessible::State changed;
    // Marks busy as changed, not as true; listeners read the value from state().
    changed.busy = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
}
