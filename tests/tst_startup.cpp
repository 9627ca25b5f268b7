// How the built program starts and ends when it cannot have what it needs: a
// display that cannot be opened, and an address-space limit. It either works
// (and closes when asked) or ends with one line of its own and status 1; it
// never aborts and never hangs. A crash, or a signal another process sends,
// stays what it is.
#include "built_program.h"
#include "x11_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>

#include <sys/resource.h>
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
    // The address space the program needs here, as its own line names it.
    int NeedKB = 0;
    // Where a click makes the largest run: the track bar's thumb at 1 (End
    // then moves it to 8) and the largest item of Memory Size.
    QPoint Thumb, LargestBuffer;

    // Why a child's address-space limit cannot show anything here, or null.
    static const char* NoAddressSpaceLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return "a sanitizer maps terabytes of shadow memory: no address-space limit fits it";
#endif
        if (!TBuiltProgram::Emulator().isEmpty())
            return "under an emulator the limit would bind the emulator's own mappings";
        return nullptr;
    }

    // Whether the program ended by itself within `milliseconds`; if not, it
    // is killed.
    static bool EndsWithin(QProcess& program, int milliseconds) {
        if (program.state() == QProcess::NotRunning || program.waitForFinished(milliseconds))
            return true;
        program.kill();
        program.waitForFinished(10000);
        return false;
    }

    // The program's window once it is mapped, within 30 s; 0 when the program
    // has ended first or has none by then (and then it is ended).
    TX11Probe::WindowId WindowOf(QProcess& program) const {
        const TX11Probe::WindowId window =
            Probe.FindProcessWindow(program.processId(), QDeadlineTimer(30000), [&] {
                return !program.waitForFinished(50) && program.state() == QProcess::Running;
            });
        if (!window)
            EndsWithin(program, 0);
        return window;
    }

    static const QRegularExpression& RefusalLine() {
        static const QRegularExpression line(
            QStringLiteral("^smptest: out of memory: the address-space limit is (\\d+) KB, and the "
                           "window with 8 workers at 4096K needs (\\d+) KB$"));
        return line;
    }

    // The threads of process `pid` under the program's own name: the
    // window's and the workers' (Qt's and glib's threads name themselves).
    static int ProgramThreads(qint64 pid) {
        const QString name = QFileInfo(QStringLiteral(SMPTEST_PROGRAM)).fileName().left(15);
        int count = 0;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + "/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLocal8Bit())
                ++count;
        }
        return count;
    }

    // Polls `holds` until it is true or `milliseconds` have passed, or the
    // program has ended; whether it held.
    static bool Until(QProcess& program, int milliseconds, const std::function<bool()>& holds) {
        const QDeadlineTimer deadline(milliseconds);
        while (!holds()) {
            if (deadline.hasExpired() || program.waitForFinished(50) ||
                program.state() != QProcess::Running)
                return holds();
        }
        return true;
    }

    static QPoint FormPoint(const QStringList& arguments) {
        QProcess point;
        point.start(QStringLiteral(FORM_POINT), arguments);
        if (!point.waitForFinished(30000) || point.exitCode() != 0)
            return {};
        const QList<QByteArray> xy = point.readAllStandardOutput().trimmed().split(',');
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
    }

private slots:
    void initTestCase() {
        Thumb = FormPoint({"TrackBar1", "1"});
        LargestBuffer = FormPoint({"MemorySize", "5"});
        if (NoAddressSpaceLimit())
            return;
        // Under a limit no run fits (above what the dynamic loader needs to
        // map the libraries), the program names its need.
        QProcess program;
        StartUnderLimit(program, 100000, QProcessEnvironment::systemEnvironment());
        QVERIFY2(EndsWithin(program, 30000), "still running 30 s later under 100000 KB");
        const QStringList lines = OwnLines(program.readAllStandardError());
        const QRegularExpressionMatch refusal =
            RefusalLine().match(lines.isEmpty() ? QString() : lines.first());
        QVERIFY2(refusal.hasMatch(), qPrintable(lines.join('\n')));
        NeedKB = refusal.captured(2).toInt();
        qInfo("the program needs %d KB here", NeedKB);
    }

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

    // A thread of Qt's own gets the default stack, which the stack limit
    // sets: the need counts Qt's threads at that size, so with the stack limit
    // far above the address-space limit the program is refused at once,
    // before a thread of Qt's is refused and Qt waits for it.
    void stackLimitAboveAddressSpaceLimit() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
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
        QVERIFY2(EndsWithin(program, 30000), "hangs: still running 30 s later");
        const QByteArray errors = program.readAllStandardError();
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
                 qPrintable(state));
        const QStringList lines = OwnLines(errors);
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch refusal = RefusalLine().match(lines.first());
        QVERIFY2(refusal.hasMatch(), qPrintable(state));
        QCOMPARE(refusal.captured(1).toLongLong(), 1ll << 20);
        QVERIFY2(refusal.captured(2).toLongLong() > 3ll << 20, qPrintable(state));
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
    }
    void failureOfQtsOwnCode() {
        QFETCH(QString, failure);
        QFETCH(QString, line);
        if (failure.contains("refused")) {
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

    // A fault of the program's own is a crash, with its core dump, however
    // little address space is left.
    void faultStaysACrash_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("with room to spare") << "a fault with room to spare";
        QTest::newRow("near the address-space limit") << "a fault near the address-space limit";
    }
    void faultStaysACrash() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QFETCH(QString, failure);
        QProcess program;
        QVERIFY2(RunChild(program, failure), "still running after 30 s");
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::CrashExit,
                 qPrintable(Describe(program, errors)));
        QCOMPARE(program.exitCode(), SIGSEGV);
        QCOMPARE(OwnLines(errors), QStringList{});
    }

    // A signal another process sends (kill) does what it always does: the
    // program with its window up ends by it, and says nothing.
    void signalFromAnotherProcess_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGSEGV") << int(SIGSEGV);
        QTest::newRow("SIGBUS") << int(SIGBUS);
    }
    void signalFromAnotherProcess() {
        QFETCH(int, signal);
        if (!TBuiltProgram::Emulator().isEmpty())
            QSKIP("an emulator takes the signals of the program it runs as its own");
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // A sanitizer would report the signal itself; the program is the one asked.
        for (const QString& options :
             {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("TSAN_OPTIONS")})
            environment.insert(options, environment.value(options) +
                                            QStringLiteral(":handle_segv=0:handle_sigbus=0"));
        program.setProcessEnvironment(environment);
        TBuiltProgram::Set(program, QStringLiteral(SMPTEST_PROGRAM));
        program.start();
        QVERIFY(program.waitForStarted(10000));
        const TX11Probe::WindowId window = WindowOf(program);
        QVERIFY2(window,
                 qPrintable("no window; " + Describe(program, program.readAllStandardError())));
        QCOMPARE(kill(pid_t(program.processId()), signal), 0);
        const bool ended = EndsWithin(program, 30000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(ended, qPrintable("the signal was swallowed: still running 30 s later; " +
                                   QString::fromLocal8Bit(errors)));
        QVERIFY2(program.exitStatus() == QProcess::CrashExit,
                 qPrintable(Describe(program, errors)));
        QCOMPARE(program.exitCode(), signal);
        QCOMPARE(OwnLines(errors), QStringList{});
    }

    // Every limit from below what the dynamic loader needs to a little above
    // the program's need, in steps of 1000 KB: under the need the program is
    // refused at once with the line naming both; from the need up it works
    // and closes when asked.
    void addressSpaceLimit_data() {
        QTest::addColumn<int>("kilobytes");
        if (NoAddressSpaceLimit() || NeedKB == 0) {
            QTest::newRow("none") << 0;
            return;
        }
        for (int kilobytes = 60000; kilobytes <= NeedKB + 5000; kilobytes += 1000)
            QTest::addRow("%d KB", kilobytes) << kilobytes;
        QTest::addRow("%d KB", 2 * NeedKB) << 2 * NeedKB;
    }
    void addressSpaceLimit() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QFETCH(int, kilobytes);
        QVERIFY2(NeedKB > 0, "the program named no need");
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QProcess program;
        StartUnderLimit(program, kilobytes, QProcessEnvironment::systemEnvironment());
        QVERIFY(program.waitForStarted(10000));
        if (kilobytes < NeedKB) {
            QVERIFY2(EndsWithin(program, 30000), "hangs: still running 30 s later");
            const QByteArray errors = program.readAllStandardError();
            const QString state = Describe(program, errors);
            QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(state));
            // Status 127 with the loader's line: the program never ran.
            if (program.exitCode() == 127)
                QSKIP(qPrintable(QStringLiteral("%1 KB: the dynamic loader could not map the "
                                                "libraries; the program never ran")
                                     .arg(kilobytes)));
            QVERIFY2(program.exitCode() == 1, qPrintable(state));
            QCOMPARE(OwnLines(errors),
                     QStringList{QStringLiteral("smptest: out of memory: the address-space limit "
                                                "is %1 KB, and the window with 8 workers at "
                                                "4096K needs %2 KB")
                                     .arg(kilobytes)
                                     .arg(NeedKB)});
            return;
        }
        const TX11Probe::WindowId window = WindowOf(program);
        QVERIFY2(window,
                 qPrintable("no window; " + Describe(program, program.readAllStandardError())));
        QVERIFY(Probe.Close(window));
        const bool ended = EndsWithin(program, 30000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(ended, qPrintable("hangs: still running 30 s after the close; " +
                                   QString::fromLocal8Bit(errors)));
        const QString state = Describe(program, errors);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(state));
        QCOMPARE(OwnLines(errors), QStringList{});
    }

    // At the need and a step above, the largest run stands: eight workers at
    // the largest buffer, made the way a user makes them, then a close.
    void largestRunAtTheNeed_data() {
        QTest::addColumn<int>("kilobytes");
        QTest::newRow("at the need") << NeedKB;
        QTest::newRow("1000 KB above") << NeedKB + 1000;
    }
    void largestRunAtTheNeed() {
        if (const char* reason = NoAddressSpaceLimit())
            QSKIP(reason);
        QFETCH(int, kilobytes);
        QVERIFY2(NeedKB > 0, "the program named no need");
        QVERIFY2(!Thumb.isNull() && !LargestBuffer.isNull(), "form_point gave no points");
        QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");
        QProcess program;
        StartUnderLimit(program, kilobytes, QProcessEnvironment::systemEnvironment());
        QVERIFY(program.waitForStarted(10000));
        const qint64 pid = program.processId();
        const TX11Probe::WindowId window = WindowOf(program);
        QVERIFY2(window,
                 qPrintable("no window; " + Describe(program, program.readAllStandardError())));
        // Eight workers, then the largest buffer: the change stops them (the
        // program's threads drop to two) and makes eight again.
        const auto all = [&] { return ProgramThreads(pid) == 9; };
        const auto changing = [&] { return ProgramThreads(pid) < 9; };
        QVERIFY(Probe.Click(window, Thumb));
        QVERIFY(Probe.PressKey("End"));
        const bool eight = Until(program, 60000, all);
        QVERIFY(Probe.Click(window, LargestBuffer));
        const bool largest = eight && Until(program, 30000, changing) && Until(program, 60000, all);
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QByteArray peak;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmPeak:"))
                    peak = line.simplified();
        if (program.state() == QProcess::Running)
            Probe.Close(window);
        const bool ended = EndsWithin(program, 30000);
        const QByteArray errors = program.readAllStandardError();
        const QString state = Describe(program, errors);
        QVERIFY2(eight, qPrintable("no run of eight workers; " + state));
        QVERIFY2(largest, qPrintable("no run of eight workers at 4096K; " + state));
        QVERIFY2(ended, qPrintable("hangs: still running 30 s after the close; " + state));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 qPrintable(state));
        QCOMPARE(OwnLines(errors), QStringList{});
        qInfo("%d KB: 8 workers at 4096K ran; %s", kilobytes, peak.constData());
    }
};

QTEST_GUILESS_MAIN(TTestStartUp)
#include "tst_startup.moc"
