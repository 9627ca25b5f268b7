// What the program tells an X11 desktop beyond what Qt's X11 platform says
// for it, on Qt's own connection to the display.
//
// Qt sends the startup notification's "remove:" for the startup ID of its
// own launch once its first window is shown, and asks for activation with
// the time of the last event it saw. A later launch's startup ID, which the
// first copy is handed, Qt has no call for: its "remove:" and its time for
// _NET_ACTIVE_WINDOW are sent here, as the freedesktop.org startup
// notification and window manager specifications give them.
#pragma once

#include <QByteArray>

class QWidget;

namespace TSMP_X11Desktop {
// Whether the program runs on an X display (Qt's xcb platform).
bool IsOn();
// Asks the window manager to activate `window` on behalf of the launch with
// `startupId`, with the time the ID carries (its "_TIME" part); nothing when
// it carries none.
void RequestActive(const QWidget& window, const QByteArray& startupId);
// Ends the launcher's feedback for `startupId` ("remove:"); whether it was
// sent: not without an ID, nor away from X.
bool EndStartup(const QByteArray& startupId);
// Whether `xcbEvent` says the window manager has set or changed the frame
// extents of `window` (_NET_FRAME_EXTENTS).
bool IsFrameExtentsChange(const void* xcbEvent, unsigned long window);
} // namespace TSMP_X11Desktop
