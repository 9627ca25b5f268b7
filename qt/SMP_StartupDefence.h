// The failures Qt and the libraries below it would meet with an abort, a hang
// or a page of messages, turned into the program's own end: one line on
// stderr and status 1 (TSMP_System::Fail). From before the display is opened
// to the end of the program:
// - while the display is being opened, stderr and the opening thread's Qt
//   messages are held back, so a display that cannot be opened ends the
//   program with one line naming it instead of Qt's abort (or, near the
//   address-space limit with a display that answers, the out-of-memory line);
// - a thread of Qt's own that the system refuses is seen in Qt's log (Qt
//   carries on as if it ran, and would wait for its work for ever);
// - memory that Qt's code cannot have ends the program, in an exception that
//   nothing caught or in a crash of a library near the address-space limit.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TSMP_StartupDefence {
public:
    // Called as the application object is made, before it opens the display,
    // on the thread that opens it and before any other thread exists.
    // Returns `argc`, so that it can run before QApplication's constructor.
    static int& Begin(int& argc);
    // The display is open: what was held back goes out as usual.
    static void DisplayOpened();

    // The one line the program ends with when Qt cannot open a display:
    // `plugins` are the platforms Qt tried, the variables name the displays.
    static QString DisplayFailure(const QStringList& plugins, const char* display,
                                  const char* waylandDisplay);

    // Whether the display of one of `plugins` answers a plain connect (its
    // X server's or Wayland compositor's socket); true for a platform that
    // needs none (offscreen, minimal).
    static bool DisplayAnswers(const QStringList& plugins, const char* display,
                               const char* waylandDisplay);

private:
    static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // The end of an exception that nothing caught, on any thread.
    [[noreturn]] static void Terminate();
    // A segmentation fault or bus error, on any thread.
    static void Crashed(int signal);
    // Whether the process has used its address space up to a few megabytes
    // below its limit (RLIMIT_AS). Async-signal-safe.
    static bool AddressSpaceUsedUp();
};
