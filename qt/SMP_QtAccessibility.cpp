#include "SMP_QtAccessibility.h"

#include "SMP_QtWindow.h"

#include <QAccessibleWidget>

namespace {
class TSMP_AccessibleWindow : public QAccessibleWidget {
public:
    explicit TSMP_AccessibleWindow(TSMP_QtWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = static_cast<const TSMP_QtWindow*>(object())->Busy();
        return state;
    }
};
} // namespace

QAccessibleInterface* TSMP_QtAccessibility::Window(const QString& key, QObject* object) {
    if (key == QLatin1String("TSMP_QtWindow"))
        if (auto* window = qobject_cast<TSMP_QtWindow*>(object))
            return new TSMP_AccessibleWindow(window);
    return nullptr;
}

void TSMP_QtAccessibility::AnnounceBusy(QObject* window) {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
}
