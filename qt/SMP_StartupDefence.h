// What the program does from its start to its end so that what it cannot have
// ends it with one line on stderr and status 1 (TSMP_System::Fail) rather than
// with an abort, a hang or a page of the toolkit's messages:
// - an address-space limit (RLIMIT_AS, ulimit -v) below what the largest run
//   needs ends the program at once, before the display is opened, with a
//   line that names the limit and the need: every limit at or above the need
//   leaves room for the window and eight workers at the largest buffer;
// - while the display is being opened, stderr and the opening thread's Qt
//   messages are held back, so a display that cannot be opened ends the
//   program with one line naming it instead of Qt's abort;
// - a thread of Qt's own that the system refuses is seen in Qt's log (Qt
//   carries on as if it ran, and would wait for its work for ever);
// - memory that Qt's own code cannot have, in an exception that nothing
//   caught, ends the program.
// A crash stays a crash, and a signal another process sends does what it
// always does.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>

class TSMP_StartupDefence {
public:
    // Called as the application object is made, before it opens the display,
    // on the thread that opens it and before any other thread exists.
    // Returns `argc`, so that it can run before QApplication's constructor.
    static int& Begin(int& argc);
    // The display is open: what was held back goes out as usual.
    static void DisplayOpened();

    // The address space in KB the program needs for its largest run (the
    // most workers at the largest buffer), from what it has mapped when
    // asked, the default stack of a thread and the processors it may run on.
    static uint64_t AddressSpaceNeedKB();
    // What the toolkit maps on top of the libraries the program is linked
    // with, in KB: the most measured at the largest run, with a margin
    // (docs/testing.md has the figures).
    static constexpr uint64_t ToolkitKB = 32768;

    // The one line the program ends with when Qt cannot open a display:
    // `plugins` are the platforms Qt tried, the variables name the displays.
    static QString DisplayFailure(const QStringList& plugins, const char* display,
                                  const char* waylandDisplay);

private:
    // Ends the program when its address-space limit is below the need.
    static void RefuseSmallAddressSpace();
    static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // The end of an exception that nothing caught, on any thread.
    [[noreturn]] static void Terminate();
};
