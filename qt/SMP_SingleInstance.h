// One copy of the program at a time on a desktop. The first copy holds a
// lock named for the application id and the display, in the user's runtime
// folder ($XDG_RUNTIME_DIR), and once its window is shown it listens on a
// local socket beside it. A later launch on the same desktop finds the lock
// held: it asks the first copy through the socket to bring its window to the
// front, or, while that copy is still in its first calibration and its
// window not shown, finds nobody listening yet, and ends either way.
//
// The lock is the system's: a copy that ends, even killed, leaves no lock
// that stops the next start (QLockFile takes over the lock of a process that
// no longer runs, and the first copy clears a socket left behind).
//
// Each display is a desktop of its own: the same user's copies on two X
// displays, or on a Wayland display and an X one, run side by side. A
// platform with no display (offscreen) has no desktop to share and no lock.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

class TSMP_SingleInstance : public QObject {
public:
    // Takes the lock of this desktop if no other copy holds it; the
    // application object exists.
    TSMP_SingleInstance();
    ~TSMP_SingleInstance() override;
    TSMP_SingleInstance(const TSMP_SingleInstance&) = delete;
    TSMP_SingleInstance& operator=(const TSMP_SingleInstance&) = delete;

    // Whether another copy runs on this desktop.
    bool OtherRuns() const { return Other; }
    // Asks that copy to bring its window to the front; returns once it has
    // been asked, or at once when it does not listen yet (still in its first
    // calibration).
    void ActivateOther() const;
    // From now on each later launch brings `window` to the front, restored
    // if minimised.
    void Serve(QWidget* window);

    // The lock's and the socket's name for a platform and its display: the
    // application id, the platform and the display's name, "" when the
    // platform has none.
    static QString NameFor(const QString& platform, const QString& display);

private:
    QString Name, Folder;
    std::unique_ptr<QLockFile> Lock;
    bool Other = false;
    // The listening socket, -1 before Serve.
    int Server = -1;
    QWidget* Window = nullptr;

    QString SocketPath() const;
    void Answer();
    void Activate();
};
