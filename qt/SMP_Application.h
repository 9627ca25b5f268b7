// The application object: start-up, the platform it uses, Qt's messages, the
// failures the program ends on with one line of its own (a display that cannot
// be opened, a thread or memory the system refuses), and the exception box.
#pragma once

#include "SMP_RunController.h"

#include <QApplication>
#include <QStringList>

// Its title, its desktop identity and icon, and the box that shows an
// exception escaping an event handler, after which the program goes on.
class TSMP_Application : public QApplication {
    Q_OBJECT
public:
    TSMP_Application(int& argc, char** argv);

    // The name on the task bar and the caption of message boxes.
    static inline const QString Title = QString::fromLatin1(TSMP_RunController::Title);
    // The name of its desktop entry and icon.
    static inline const QString Id = QStringLiteral(SMPTEST_ID);

    bool notify(QObject* receiver, QEvent* event) override;

    // Called before the application object exists. On a Wayland desktop Qt
    // draws the title bar itself, cuts the title short and offers a maximise
    // button for the fixed-size window; through XWayland the desktop draws the
    // frame as it does for every X program. So where an X display is at hand
    // and the user has chosen no platform, the program uses it.
    static void ChoosePlatform();

    // The box: the application title as caption, a stop icon and an OK
    // button; ShowException first appends "." where the message needs it.
    static void ShowException(const QString& message);
    static void ShowBox(const QString& text);

    // The one line the program ends with when Qt cannot open a display:
    // `plugins` are the platforms Qt tried, the variables name the displays.
    static QString DisplayFailure(const QStringList& plugins, const char* display,
                                  const char* waylandDisplay);

    // The lines it ends with when the system refuses a thread of Qt's own (one
    // that reads the display or paints, whose work Qt would wait for for
    // ever), or memory anywhere outside a worker.
    static constexpr const char* ThreadFailure =
        "smptest: out of memory: the system could not create a thread for the window";
    static constexpr const char* MemoryFailure =
        "smptest: out of memory: the window could not allocate what it needed";

    // Ends the program at once: `line` on stderr, also while the display is
    // being opened, and status 1, with no abort and no core dump. From any
    // thread; when two threads fail together, only the first line is written.
    [[noreturn]] static void Fail(const char* line);

private:
    // Watches Qt's messages and uncaught exceptions from before the display
    // is opened to the end.
    static int& WatchMessages(int& argc);
    static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // The end of an exception that nothing caught, on any thread.
    [[noreturn]] static void Terminate();
    // A segmentation fault or bus error, on any thread.
    static void Crashed(int signal);
    // Whether the process has used its address space up to a few megabytes
    // below its limit (RLIMIT_AS). Async-signal-safe.
    static bool AddressSpaceUsedUp();
};
