// How the built program starts and ends when it cannot have what it needs: a
// display that cannot be opened, and a small address-space limit. It either
// works (and closes when asked) or ends with one line of its own and status 1;
// it never aborts and never hangs.
#include "built_program.h"
#include "x11_probe.h"

#include "SMP_StartupDefence.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What the program wrote to stderr, without Qt's notes about the environment.
QStringList OwnLines(const QByteArray& errors) {
    QStringList lines;
    for (const QByteArray& line : errors.split('\n'))
        if (!line.isEmpty() && !line.startsWith("QStandardPaths: "))
            lines << QString::fromLocal8Bit(line);
    return lines;
}

QString Describe(QProcess& program, const QByteArray& errors) {
    return QStringLiteral("exit status %1, exit code %2, stderr:\n%3")
        .arg(program.exitStatus())
        .arg(program.exitCode())
        .arg(QString::fromLocal8Bit(errors));
}

// The application object's test child, meeting `failure` on the offscreen
// platform; false when it has not ended after 30 s.
bool RunChild(QProcess& program, const QString& failure) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    TBuiltProgram::Set(program, QStringLiteral(APPLICATION_CHILD), {failure});
    program.start();
    return program.waitForFinished(30000);
}

// A Unix socket that listens at `path` while it lives, as a compositor's does.
struct TListeningSocket {
    int Socket = -1;
    explicit TListeningSocket(const QByteArray& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Socket >= 0 &&
            (bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
             listen(Socket, 1) != 0)) {
            close(Socket);
            Socket = -1;
        }
    }
    ~TListeningSocket() {
        if (Socket >= 0)
            close(Socket);
    }
    TListeningSocket(const TListeningSocket&) = delete;
    TListeningSocket& operator=(const TListeningSocket&) = delete;
};

// Starts the built program under an address-space limit of `kilobytes`, on
// the display of `environment` (Qt's platform left to the program).
void StartUnderLimit(QProcess& program, int kilobytes, QProcessEnvironment environment) {
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    const rlim_t bytes = rlim_t(kilobytes) * 1024;
    program.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    });
    TBuiltProgram::Set(program, QStringLiteral(SMPTEST_PROGRAM));
    program.start();
}

} // namespace

class TTestStartUp : public QObject {
    Q_OBJECT

    TX11Probe Probe;

    // Why a child's address-space limit cannot show anything here, or null.
    static const char* NoAddressSpaceLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return "a sanitizer maps terabytes of shadow memory: no address-space limit fits it";
#endif
        if (!TBuiltProgram::Emulator().isEmpty())
            return "under an emulator the limit would bind the emulator's own mappings";
        return nullptr;
    }

    static bool Finished(QProcess& program, int milliseconds) {
        return program.state() == QProcess::NotRunning || program.waitForFinished(milliseconds);
    }

private slots:
    void displayThatCannotBeOpened_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("line");
        QTest::newRow("no display at all")
            << QStringList{} << "smptest: could not open a display (DISPLAY is not set)";
        QTest::newRow("no such server") << QStringList{"DISPLAY=:229"}
                                        << "smptest: could not open a display (DISPLAY=\":229\")";
        QTest::newRow("empty DISPLAY")
            << QStringList{"DISPLAY="} << "smptest: could not open a display (DISPLAY is empty)";
        QTest::newRow("no such host")
            << QStringList{"DISPLAY=nohost:0.0"}
            << "smptest: could not open a display (DISPLAY=\"nohost:0.0\")";
        QTest::newRow("WAYLAND_DISPLAY alone")
            << QStringList{"WAYLAND_DISPLAY=wayland-9"}
            << "smptest: could not open a display (WAYLAND_DISPLAY=\"wayland-9\", DISPLAY is not "
               "set)";
        QTest::newRow("xcb without DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=xcb"}
            << "smptest: could not open a display (DISPLAY is not set)";
        QTest::newRow("wayland without WAYLAND_DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:229"}
            << "smptest: could not open a display (WAYLAND_DISPLAY is not set)";
        QTest::newRow("no such platform")
            << QStringList{"QT_QPA_PLATFORM=bogus"}
            << "smptest: could not open a display (platform \"bogus\")";
    }
    void displayThatCannotBeOpened() {
        QFETCH(QStringList, environment);
        QFETCH(QString, line);
        QProcess program;
        QProcessEnvironment clean;
        clean.insert("PATH", qEnvironmentVariable("PATH"));
        clean.insert("HOME", qEnvironmentVariable("HOME"));
        // An emulator's own settings (QEMU_LD_PREFIX and the like) stay.
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : system.keys())
            if (name.startsWith("QEMU_"))
                clean.insert(name, system.value(name));
        for (const QString& setting : environment)
            clean.insert(setting.section('=', 0, 0), setting.section('=', 1));
        program.setProcessEnvironment(clean);
        TBuiltProgram::Set(program, QStringLiteral(SMPTEST_PROGRAM));
        program.start();
        QVERIFY2(program.waitForFinished(30000), "still running after 30 s");
        const QByteArray errors = program.readAllStandardError();
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
        QVERIFY2(program.exitCode() == 1, qPrintable(state));
        QCOMPARE(QString::fromLocal8Bit(errors), line + '\n');
    }

    // Qt gives its own threads (the one reading the display connection, those
    // that paint) the default stack, which the stack limit sets: with that far
    // above the address-space limit, the first of them is refused, on X while
    // the display is being opened.
    void qtThreadThatCannotBeCreated() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([] {
            const rlimit stack{rlim_t(3) << 30, rlim_t(3) << 30};
            const rlimit addressSpace{rlim_t(1) << 30, rlim_t(1) << 30};
            setrlimit(RLIMIT_STACK, &stack);
            setrlimit(RLIMIT_AS, &addressSpace);
        });
        TBuiltProgram::Set(program, QStringLiteral(SMPTEST_PROGRAM));
        program.start();
        const bool ended = program.waitForFinished(30000);
        const QByteArray errors = program.readAllStandardError();
        if (!ended)
            program.kill();
        QVERIFY2(ended,
                 qPrintable("hangs: still running 30 s later; " + QString::fromLocal8Bit(errors)));
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
        QVERIFY2(program.exitCode() == 1, qPrintable(state));
        QCOMPARE(OwnLines(errors),
                 QStringList{"smptest: out of memory: the system could not create a thread for "
                             "the window"});
    }

    // What Qt's own code cannot have, on any thread: one line and status 1,
    // never the exception box, an abort or a wait for a thread that never ran.
    void failureOfQtsOwnCode_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("line");
        const QString memory =
            "smptest: out of memory: the window could not allocate what it needed";
        QTest::newRow("memory in an event handler") << "memory in an event handler" << memory;
        QTest::newRow("memory in a thread of Qt's") << "memory in a thread of Qt's" << memory;
        QTest::newRow("a thread of Qt's refused")
            << "a thread of Qt's refused"
            << "smptest: out of memory: the system could not create a thread for the window";
        QTest::newRow("a library's unchecked allocation")
            << "a library's unchecked allocation" << memory;
    }
    void failureOfQtsOwnCode() {
        QFETCH(QString, failure);
        QFETCH(QString, line);
        if (failure.contains("refused") || failure.contains("allocation")) {
            if (const char* reason = NoAddressSpaceLimit())
                QSKIP(reason);
        }
        QProcess program;
        QVERIFY2(RunChild(program, failure), "still running after 30 s");
        const QByteArray errors = program.readAllStandardError();
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
        QVERIFY2(program.exitCode() == 1, qPrintable(state));
        QCOMPARE(OwnLines(errors), QStringList{line});
    }

    void crashWithRoomToSpareStaysACrash() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QProcess program;
        QVERIFY2(RunChild(program, QStringLiteral("a crash with room to spare")),
                 "still running after 30 s");
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::CrashExit,
                 qPrintable(Describe(program, errors)));
        QCOMPARE(program.exitCode(), SIGSEGV);
        QCOMPARE(OwnLines(errors), QStringList{});
    }

    void addressSpaceLimit_data() {
        QTest::addColumn<int>("kilobytes");
        // From plenty, through the limits where workers, Qt's painting threads,
        // the display connection and the platform plugin stop fitting (78000
        // to 84000 KB on Debian 12: the plugin cannot be mapped). Below about
        // 76000 KB the dynamic loader cannot map the libraries and the program
        // never starts.
        for (int kilobytes : {400000, 200000, 150000, 130000, 125000, 115000, 110000, 100000, 90000,
                              88000, 86000, 84000, 82000, 80000, 78000})
            QTest::addRow("%d KB", kilobytes) << kilobytes;
    }
    void addressSpaceLimit() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QFETCH(int, kilobytes);
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QProcess program;
        StartUnderLimit(program, kilobytes, QProcessEnvironment::systemEnvironment());
        QVERIFY(program.waitForStarted(10000));
        const TX11Probe::WindowId window =
            Probe.FindProcessWindow(program.processId(), QDeadlineTimer(30000), [&] {
                return !program.waitForFinished(50) && program.state() == QProcess::Running;
            });
        if (window) {
            // It works: then it must also end when its window is closed.
            QVERIFY(Probe.Close(window));
            const bool ended = Finished(program, 30000);
            const QByteArray errors = program.readAllStandardError();
            if (!ended)
                program.kill();
            QVERIFY2(ended, qPrintable("hangs: still running 30 s after the close; " +
                                       QString::fromLocal8Bit(errors)));
            // Either it closed normally or it had to end with its line.
            const QString state = Describe(program, errors);
            QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
            if (program.exitCode() == 0) {
                qInfo("%d KB: works", kilobytes);
                return;
            }
            QVERIFY2(program.exitCode() == 1, qPrintable(state));
            QVERIFY2(OwnLines(errors).last().startsWith("smptest: "), qPrintable(state));
            qInfo("%d KB: window, then: %s", kilobytes, qPrintable(OwnLines(errors).last()));
            return;
        }
        const bool ended = Finished(program, 30000);
        const QByteArray errors = program.readAllStandardError();
        if (!ended)
            program.kill();
        QVERIFY2(ended, qPrintable("hangs: no window and still running 30 s later; " +
                                   QString::fromLocal8Bit(errors)));
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
        if (program.exitCode() == 127 && errors.contains("error while loading shared libraries"))
            QSKIP(qPrintable(QStringLiteral("%1 KB: the dynamic loader could not map the "
                                            "libraries; the program never ran")
                                 .arg(kilobytes)));
        QVERIFY2(program.exitCode() == 1, qPrintable(state));
        // Its own line is the last; a worker that could not start says so first.
        const QStringList lines = OwnLines(errors);
        QVERIFY2(!lines.isEmpty() && lines.last().startsWith("smptest: "), qPrintable(state));
        // The display answers (the test's own connection is open): whatever
        // failed, it was not the display.
        QVERIFY2(!lines.last().contains("could not open a display"), qPrintable(state));
        qInfo("%d KB: %s", kilobytes, qPrintable(lines.last()));
    }

    // Near the limit with a display that does not answer, the line names the
    // display, as it does with room to spare, and is never the out-of-memory
    // line the program ends with when the display answers. (Near the limit a
    // thread of Qt's own may be refused before the display is tried; that
    // line is its own, and stands.)
    void addressSpaceLimitWithoutDisplay_data() {
        QTest::addColumn<int>("kilobytes");
        for (int kilobytes : {84000, 80000})
            QTest::addRow("%d KB", kilobytes) << kilobytes;
    }
    void addressSpaceLimitWithoutDisplay() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QFETCH(int, kilobytes);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":229"));
        StartUnderLimit(program, kilobytes, environment);
        QVERIFY2(program.waitForFinished(30000), "still running after 30 s");
        const QByteArray errors = program.readAllStandardError();
        const QString state = Describe(program, errors);
        if (program.exitCode() == 127 && errors.contains("error while loading shared libraries"))
            QSKIP("the dynamic loader could not map the libraries; the program never ran");
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
                 qPrintable(state));
        const QString line = OwnLines(errors).last();
        if (line != "smptest: out of memory: the system could not create a thread for the window")
            QCOMPARE(line, QStringLiteral("smptest: could not open a display (DISPLAY=\":229\")"));
        qInfo("%d KB: %s", kilobytes, qPrintable(line));
    }

    // What makes the choice between the two lines: whether the display of the
    // platforms Qt tried answers a plain connect.
    void displayAnswers_data() {
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("answers");
        const QString here = qEnvironmentVariable("DISPLAY");
        QTest::newRow("xcb, this test's X server") << QStringList{"xcb"} << here << "" << true;
        QTest::newRow("xcb, its number as unix:N")
            << QStringList{"xcb"} << "unix" + here.mid(here.indexOf(':')) << "" << true;
        QTest::newRow("xcb, no such server") << QStringList{"xcb"} << ":229"
                                             << "" << false;
        QTest::newRow("xcb, no such host") << QStringList{"xcb"} << "nohost.invalid:0"
                                           << "" << false;
        QTest::newRow("xcb, DISPLAY unset") << QStringList{"xcb"} << ""
                                            << "" << false;
        QTest::newRow("xcb, not a display") << QStringList{"xcb"} << "garbage"
                                            << "" << false;
        QTest::newRow("wayland, a listening socket") << QStringList{"wayland"} << ""
                                                     << "LISTENING" << true;
        QTest::newRow("wayland, no such socket") << QStringList{"wayland"} << ""
                                                 << "wayland-229" << false;
        QTest::newRow("wayland then xcb, the X server answers")
            << QStringList{"wayland", "xcb"} << here << "wayland-229" << true;
        QTest::newRow("offscreen needs none") << QStringList{"offscreen"} << ""
                                              << "" << true;
        QTest::newRow("unknown platform") << QStringList{"bogus"} << here << "" << false;
    }
    void displayAnswers() {
        QFETCH(QStringList, plugins);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, answers);
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QTemporaryDir runtime;
        std::unique_ptr<TListeningSocket> compositor;
        if (wayland == "LISTENING") {
            wayland = runtime.filePath("wayland-test");
            compositor = std::make_unique<TListeningSocket>(wayland.toLocal8Bit());
            QVERIFY(compositor->Socket >= 0);
        }
        const QByteArray x = display.toLocal8Bit(), w = wayland.toLocal8Bit();
        QCOMPARE(TSMP_StartupDefence::DisplayAnswers(plugins,
                                                     display.isEmpty() ? nullptr : x.constData(),
                                                     wayland.isEmpty() ? nullptr : w.constData()),
                 answers);
    }
};

QTEST_GUILESS_MAIN(TTestStartUp)
#include "tst_startup.moc"
