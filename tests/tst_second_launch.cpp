// A second launch of the built program on a real X server without a window
// manager: it brings the first copy's window to the front, restored from
// minimised, and ends with status 0; while the first copy is still in its
// first calibration it simply ends with 0; a copy killed with SIGKILL leaves
// nothing that stops the next start. The test stands in for the window manager where one is
// needed: it minimises the window the way a window manager does (WM_STATE
// iconic, the window unmapped) and covers it with a window of its own that
// holds the input focus.
//
// Every copy gets this test's own runtime folder, so the lock is the test's.
//
// Where no session sets a runtime folder, the program makes one of its own in
// the temporary folder; what another user may have planted there, or at the
// lock's or the socket's place, is never followed nor changed: the program
// runs without the guard and says so in one line.
#include "built_program.h"
#include "x11_probe.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString Caption = QStringLiteral("Symmetrical Multi-Processing Test");
// Bounds: the window appears after a calibration of a few seconds; a second
// launch ends at once.
constexpr int WindowBoundMs = 60000;
constexpr int EndBoundMs = 10000;
} // namespace

class TestSecondLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir Runtime;
    TX11Probe Probe;
    Display* X = nullptr;

    void Start(QProcess& process, const QString& display = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        Start(process, environment, display);
    }
    // With `environment`; the process's channels as the caller set them.
    void Start(QProcess& process, QProcessEnvironment environment, const QString& display = {}) {
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
        TBuiltProgram::Set(process, QStringLiteral(SMPTEST_PROGRAM));
        process.start();
    }

    // A second launch: it ends by itself, soon, with status 0.
    void SecondLaunchEnds() {
        QProcess second;
        Start(second);
        QVERIFY(second.waitForStarted());
        QVERIFY2(second.waitForFinished(EndBoundMs), "the second launch did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    TX11Probe::WindowId WindowOf(const QProcess& process) {
        return Probe.FindProcessWindow(process.processId(), QDeadlineTimer(WindowBoundMs));
    }

    // The root's children, bottom to top.
    std::vector<Window> TopLevels() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        if (XQueryTree(X, DefaultRootWindow(X), &root, &parent, &children, &count)) {
            windows.assign(children, children + count);
            XFree(children);
        }
        return windows;
    }

    // The windows of the program's caption on the screen.
    int ShownCopies() {
        int copies = 0;
        for (const Window window : TopLevels())
            copies += Probe.IsOnScreen(window) && Probe.Title(window) == Caption;
        return copies;
    }

    // Minimised as a window manager does it: WM_STATE iconic, then unmapped;
    // then a round trip to the program (_NET_WM_PING, which it answers to
    // the root window, to those that watch its structure) so that it has seen both before anything
    // else comes.
    bool Minimise(Window window) {
        const Atom wmState = XInternAtom(X, "WM_STATE", False);
        const long iconic[2] = {IconicState, None};
        XChangeProperty(X, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(iconic), 2);
        XUnmapWindow(X, window);
        const Window root = DefaultRootWindow(X);
        XSelectInput(X, root, StructureNotifyMask); // where the answer is sent
        const Atom protocols = XInternAtom(X, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(X, "_NET_WM_PING", False);
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(X, window, False, NoEventMask, &event);
        XFlush(X);
        QDeadlineTimer deadline(EndBoundMs);
        while (!deadline.hasExpired()) {
            while (XPending(X)) {
                XNextEvent(X, &event);
                if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                    static_cast<Atom>(event.xclient.data.l[0]) == ping)
                    return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // Whether `window` stands above `other` among the root's children.
    bool StandsAbove(Window window, Window other) {
        const std::vector<Window> windows = TopLevels();
        const auto at = std::find(windows.begin(), windows.end(), window);
        const auto otherAt = std::find(windows.begin(), windows.end(), other);
        return at != windows.end() && otherAt != windows.end() && at > otherAt;
    }

    static void Kill(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(EndBoundMs);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(Runtime.isValid());
        QVERIFY(Probe.IsOpen());
        X = XOpenDisplay(nullptr);
        QVERIFY(X);
    }
    void cleanupTestCase() {
        if (X)
            XCloseDisplay(X);
    }

    // During the first copy's first calibration, and once its window is
    // shown, minimised and covered: the second launch ends, and the window
    // is on screen again, above the cover, with the input focus.
    void secondLaunch() {
        QProcess first;
        Start(first);
        QVERIFY(first.waitForStarted());
        // Its lock taken, its window not shown yet: in its first calibration.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(Runtime.path()).entryList({"*.lock"}, QDir::Files).isEmpty(),
                                 EndBoundMs);
        const bool calibrating = ShownCopies() == 0;
        SecondLaunchEnds();
        QVERIFY2(calibrating, "the first copy's window was shown before the second launch");

        const TX11Probe::WindowId window = WindowOf(first);
        QVERIFY(window);
        QCOMPARE(ShownCopies(), 1);

        // Covered by a window that has the focus, then minimised.
        const Window cover =
            XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 1280, 1024, 0, 0, 0);
        XMapRaised(X, cover);
        XSync(X, False);
        QTRY_VERIFY_WITH_TIMEOUT(Probe.IsOnScreen(cover), EndBoundMs);
        XSetInputFocus(X, cover, RevertToParent, CurrentTime);
        QVERIFY(Minimise(window));
        QVERIFY(!Probe.IsOnScreen(window));

        SecondLaunchEnds();
        QTRY_VERIFY_WITH_TIMEOUT(Probe.IsOnScreen(window), EndBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(StandsAbove(window, cover), EndBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(X, &focus, &revert);
                return focus == window;
            }(),
            EndBoundMs);
        QCOMPARE(ShownCopies(), 1);
        XDestroyWindow(X, cover);
        XSync(X, False);

        // Killed: the lock and the socket it leaves stop nothing.
        first.kill();
        QVERIFY(first.waitForFinished(EndBoundMs));
        QProcess next;
        Start(next);
        QVERIFY(next.waitForStarted());
        const bool shown = WindowOf(next) != 0;
        QVERIFY2(shown, "no window after a copy was killed");
        // And it is the one copy now: a later launch ends.
        SecondLaunchEnds();
        QCOMPARE(ShownCopies(), 1);
        next.terminate();
        QVERIFY(next.waitForFinished(EndBoundMs));
        Kill(next);
    }

    // What is found at the fallback runtime folder's place, or at the lock's
    // or the socket's in the session's runtime folder: the program runs, says
    // in one line on stderr that it runs without the guard, and changes
    // nothing there nor where a link points.
    void plantedRuntimeFolder_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("line");
        const QString folder = QStringLiteral("a folder with mode 700");
        QTest::newRow("nothing: the folder made, mode 700") << "nothing" << QString();
        QTest::newRow("a link to a folder of the user's") << "link" << folder;
        QTest::newRow("a file") << "file" << folder;
        QTest::newRow("the user's folder, mode 755") << "open folder" << folder;
        QTest::newRow("a folder of another user") << "foreign folder" << folder;
        QTest::newRow("a link at the lock's place") << "lock link" << QStringLiteral("a file");
        QTest::newRow("a link at the socket's place")
            << "socket link" << QStringLiteral("a socket");
    }
    void plantedRuntimeFolder() {
        QFETCH(QString, planted);
        QFETCH(QString, line);
        QTemporaryDir temporary, elsewhere;
        QVERIFY(temporary.isValid() && elsewhere.isValid());
        // Where a link points: a folder of the user's, mode 755, with a file.
        QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadGroup |
                                                            QFile::ExeGroup | QFile::ReadOther |
                                                            QFile::ExeOther));
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        QFile targetFile(target);
        QVERIFY(targetFile.open(QIODevice::WriteOnly) && targetFile.write("kept") == 4);
        targetFile.close();
        const auto elsewhereState = [&] {
            return QDir(elsewhere.path())
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System) +
                   QStringList{QString::number(QFileInfo(elsewhere.path()).permissions(), 16)};
        };
        const QStringList elsewhereBefore = elsewhereState();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        QString place;
        const QString display = qEnvironmentVariable("DISPLAY").replace(':', '_');
        const QString name = QStringLiteral(SMPTEST_ID "-x11-") + display;
        if (planted.endsWith(QLatin1String(" link")) && planted != QLatin1String("link")) {
            // In the session's runtime folder.
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temporary.path());
            place = temporary.filePath(name + (planted == QLatin1String("lock link")
                                                   ? QStringLiteral(".lock")
                                                   : QStringLiteral(".socket")));
            QVERIFY(QFile::link(target, place));
        } else {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            place = temporary.filePath(QStringLiteral(SMPTEST_ID "-") + QString::number(getuid()));
            if (planted == QLatin1String("link")) {
                QVERIFY(QFile::link(elsewhere.path(), place));
            } else if (planted == QLatin1String("file")) {
                QFile file(place);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
            } else if (planted == QLatin1String("open folder")) {
                QVERIFY(mkdir(QFile::encodeName(place).constData(), 0755) == 0);
                QVERIFY(chmod(QFile::encodeName(place).constData(), 0755) == 0);
            } else if (planted == QLatin1String("foreign folder")) {
                if (getuid() != 0)
                    QSKIP("a folder of another user is made as root (chown to nobody)");
                QVERIFY(mkdir(QFile::encodeName(place).constData(), 0700) == 0);
                QVERIFY(chown(QFile::encodeName(place).constData(), 65534, 65534) == 0);
            }
        }
        struct stat before = {};
        const bool existed = lstat(QFile::encodeName(place).constData(), &before) == 0;

        QProcess program;
        program.setProcessChannelMode(QProcess::SeparateChannels);
        Start(program, environment);
        QVERIFY(program.waitForStarted());
        // It runs: its window is shown, after its calibration, with the
        // socket served if it is to be.
        QVERIFY2(WindowOf(program) != 0, "the program did not show its window");
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(EndBoundMs));
        Kill(program);
        QStringList lines;
        for (const QString& text :
             QString::fromLocal8Bit(program.readAllStandardError()).split('\n'))
            if (text.startsWith(QLatin1String("smptest:")))
                lines << text;
        if (line.isEmpty()) {
            QCOMPARE(lines, QStringList());
            QCOMPARE(QFileInfo(place).permissions() &
                         ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(QFileInfo(place).isDir() && !QFileInfo(place).isSymLink());
            return;
        }
        QCOMPARE(lines, QStringList{QStringLiteral("smptest: %1 is not %2 of this user's own: "
                                                   "running without the one-copy guard")
                                        .arg(place, line)});
        // Nothing changed: neither what was planted nor where a link points.
        struct stat after = {};
        QVERIFY(existed && lstat(QFile::encodeName(place).constData(), &after) == 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(elsewhereState(), elsewhereBefore);
        QVERIFY(targetFile.open(QIODevice::ReadOnly));
        QCOMPARE(targetFile.readAll(), QByteArray("kept"));
        if (QFileInfo(place).isDir() && !QFileInfo(place).isSymLink())
            QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSecondLaunch)
#include "tst_second_launch.moc"
