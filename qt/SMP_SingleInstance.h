// One copy of the program at a time on a desktop. The first copy holds a
// lock named for the application id and the desktop, in the user's runtime
// folder ($XDG_RUNTIME_DIR), and once its window is shown it listens on a
// local socket beside it. A later launch on the same desktop finds the lock
// held: it hands the first copy its launch's startup ID and activation token
// through the socket, the first copy brings its window to the front with
// them, and the later launch ends. While that copy is still in its first
// calibration and its window not shown, nobody listens yet: the later launch
// ends the launcher's feedback for its own startup ID itself, and ends.
//
// The lock is the system's: a copy that ends, even killed, leaves no lock
// that stops the next start (QLockFile takes over the lock of a process that
// no longer runs, and the first copy clears a socket left behind).
//
// The desktop is the Wayland display when one is set, whatever the platform:
// a copy through XWayland and a native one of the same session are one. Else
// it is the X display. Separate displays run side by side. A platform with
// no display (offscreen) has no desktop to share and no lock.
//
// Nothing in the folder is followed or taken over that is not the user's
// own: the runtime folder made in the temporary folder where a session sets
// none must be a folder, not a link, of the user's, mode 700; the lock a
// plain file of the user's; the socket a socket of the user's. Otherwise the
// program runs without the guard and says so in one line.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// What the desktop handed this launch: the startup notification's ID (X11)
// and the activation token (Wayland), "" where none.
struct TSMP_Launch {
    QByteArray StartupId;
    QByteArray ActivationToken;

    // Read from the environment; before the application object exists, as
    // Qt's X11 platform takes DESKTOP_STARTUP_ID out of it.
    static TSMP_Launch FromEnvironment();
    // As written to the first copy, and read back there.
    QByteArray Message() const;
    static TSMP_Launch FromMessage(const QByteArray& message);
};

class TSMP_SingleInstance : public QObject {
public:
    // Takes the lock of this desktop if no other copy holds it; the
    // application object exists. `launch` is this launch's.
    explicit TSMP_SingleInstance(const TSMP_Launch& launch);
    ~TSMP_SingleInstance() override;
    TSMP_SingleInstance(const TSMP_SingleInstance&) = delete;
    TSMP_SingleInstance& operator=(const TSMP_SingleInstance&) = delete;

    // Whether another copy runs on this desktop.
    bool OtherRuns() const { return FOtherRuns; }
    // Hands that copy this launch, for it to bring its window to the front;
    // returns once it has, or at once when it does not listen yet (still in
    // its first calibration). The launch's startup feedback has ended then.
    void ActivateOther() const;
    // From now on each later launch brings `window` to the front, restored
    // if minimised.
    void Serve(QWidget* window);

    // The lock's and the socket's name for a desktop: the application id and
    // the Wayland display's name if one is given, else the X display's; ""
    // when neither is.
    static QString NameFor(const QString& waylandDisplay, const QString& xDisplay);

private:
    TSMP_Launch Launch;
    QString Name, Folder;
    std::unique_ptr<QLockFile> Lock;
    bool FOtherRuns = false;
    // The listening socket, -1 before Serve.
    int Server = -1;
    QWidget* Window = nullptr;

    QString SocketPath() const;
    void Answer();
    // Brings the window to the front for a later launch; whether that
    // launch's startup feedback has been ended here.
    bool Activate(const TSMP_Launch& launch);
};
