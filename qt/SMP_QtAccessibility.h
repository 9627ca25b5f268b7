// The window as assistive technology sees it: a frame that is busy while the
// run changes. It knows the window only through the factory's type, so it
// includes nothing of the window.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <QWidget>

struct TSMP_QtAccessibility {
    // The factory Qt asks for the accessible interface of a window of type
    // TWindow (a QWidget with a Busy() state); null for any other object.
    template <class TWindow>
    static QAccessibleInterface* Window(const QString& key, QObject* object) {
        if (key == QLatin1String(TWindow::staticMetaObject.className()))
            if (auto* window = qobject_cast<TWindow*>(object))
                return new TWindowInterface(window, [](const QObject* busy) {
                    return static_cast<const TWindow*>(busy)->Busy();
                });
        return nullptr;
    }
    // Tells assistive technology that the window's busy state has changed.
    static void AnnounceBusy(QObject* window);

private:
    // The window's interface: a widget's, busy while the window says so.
    class TWindowInterface : public QAccessibleWidget {
    public:
        TWindowInterface(QWidget* window, bool (*busy)(const QObject*))
            : QAccessibleWidget(window, QAccessible::Window), Busy(busy) {}
        QAccessible::State state() const override;

    private:
        bool (*Busy)(const QObject*);
    };
};
