// The window as assistive technology sees it: a frame that is busy while the
// run changes.
#pragma once

#include <QAccessibleInterface>
#include <QObject>
#include <QString>

struct TSMP_QtAccessibility {
    // The factory Qt asks for the window's accessible interface; null for
    // any other object.
    static QAccessibleInterface* Window(const QString& key, QObject* object);
    // Tells assistive technology that the window's busy state has changed.
    static void AnnounceBusy(QObject* window);
};
