// Looks at another program's windows on the X server the way a window manager
// would: finds them, reads their properties and geometry, copies their pixels
// and asks them to close.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct _XDisplay;

class TX11Probe {
public:
    // An X window id.
    using WindowId = unsigned long;

    // The size part of WM_NORMAL_HINTS.
    struct TSizeHints {
        bool HasMin = false;
        bool HasMax = false;
        QSize Min;
        QSize Max;
    };

    // Runs between two looks at the windows: waits a little and returns false
    // to give up early (for instance because the program has exited).
    using TBetweenLooks = std::function<bool()>;

    // Connects to the display DISPLAY names; IsOpen() tells whether it could.
    TX11Probe();
    ~TX11Probe();
    TX11Probe(const TX11Probe&) = delete;
    TX11Probe& operator=(const TX11Probe&) = delete;

    bool IsOpen() const { return Connection != nullptr; }
    QSize ScreenSize() const;

    // The first mapped top-level window whose _NET_WM_NAME or WM_NAME is
    // `title`; 0 when there is none by the deadline. Looks at least once.
    WindowId FindWindow(const QString& title, QDeadlineTimer deadline,
                        const TBetweenLooks& between = {}) const;
    // The same for the window a process has marked with its _NET_WM_PID.
    WindowId FindProcessWindow(qint64 pid, QDeadlineTimer deadline,
                               const TBetweenLooks& between = {}) const;

    // Properties; std::nullopt when the window does not have them.
    std::optional<QString> NetWmName(WindowId window) const;
    std::optional<QString> WmName(WindowId window) const;
    // _NET_WM_NAME, else WM_NAME, else an empty text.
    QString Title(WindowId window) const;
    // The class part of WM_CLASS (the instance part comes first).
    std::optional<QString> WmClass(WindowId window) const;
    std::optional<qint64> Pid(WindowId window) const;
    // The images of _NET_WM_ICON in the order given; none when it is not set.
    std::vector<QImage> Icons(WindowId window) const;
    // The names of the atoms listed in WM_PROTOCOLS.
    QStringList Protocols(WindowId window) const;
    TSizeHints SizeHints(WindowId window) const;

    // Mapped, and so is everything it sits in (the map state IsViewable).
    bool IsOnScreen(WindowId window) const;
    // The client area: its size, and its position relative to the root window.
    // An empty rectangle when the window is gone.
    QRect Geometry(WindowId window) const;
    // The window's pixels as they are on the screen now: the part of it that
    // is on the screen, all of it when it fits (the top left part when it
    // sits at the screen's top left corner); a null image when the window is
    // gone, not viewable or off the screen.
    QImage Grab(WindowId window) const;

    // Input as the user makes it, through the XTest extension: a left click
    // at a point of the window's client area, and a press and release of the
    // key an X keysym names ("End"). False when it could not be made.
    bool Click(WindowId window, QPoint at) const;
    bool PressKey(const char* keysymName) const;

    // Sends WM_DELETE_WINDOW as a window manager does when the user closes the
    // window. False when the request could not be sent.
    bool Close(WindowId window) const;

private:
    WindowId WaitForWindow(const std::function<bool(WindowId)>& match, QDeadlineTimer deadline,
                           const TBetweenLooks& between) const;
    std::vector<WindowId> TopLevelWindows() const;
    unsigned long Intern(const char* name) const;
    std::optional<QString> TextProperty(WindowId window, const char* property) const;
    std::optional<std::vector<unsigned long>> CardinalProperty(WindowId window,
                                                               const char* property) const;

    _XDisplay* Connection = nullptr;
};
