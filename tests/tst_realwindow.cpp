// The built program on a real X server without a window manager: the window
// it maps, its title, size, place and icon, its desktop entry, how it ends
// when the window is closed the way a window manager closes it, and that Qt's
// options on its command line change nothing.
//
// SMPTEST_PROGRAM and SMPTEST_DESKTOP_ENTRY point it at an installed program
// and entry instead of the built ones.
#include "built_program.h"
#include "x11_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {
const QString Caption = QStringLiteral("Symmetrical Multi-Processing Test");
const QString ApplicationName = QStringLiteral("Symetrical Multi-Processor Test");
const QSize ClientSize(370, 353);
// The parts of the window whose pixels change while it runs: ProgressBar1,
// Edit1 and Edit2, in the window's coordinates.
const QRect Changing[] = {{16, 16, 209, 21}, {232, 16, 121, 21}, {200, 152, 153, 21}};

// The pixels of two pictures of the window that differ outside the parts
// that change while it runs; -1 when their sizes differ.
qsizetype DifferingPixels(const QImage& one, const QImage& other) {
    if (one.size() != other.size())
        return -1;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) &&
                std::none_of(std::begin(Changing), std::end(Changing),
                             [x, y](const QRect& part) { return part.contains(x, y); }))
                ++differing;
    return differing;
}

// The value of `key` in the [Desktop Entry] group of the entry at `path`.
std::optional<QString> DesktopEntryValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return std::nullopt;
}
} // namespace

class TTestRealWindow : public QObject {
    Q_OBJECT

private:
    QString ProgramState();

    QProcess Program;
    QByteArray Errors; // everything the program wrote to stderr so far
    TX11Probe Probe;
    TX11Probe::WindowId Window = 0;
    qint64 MillisecondsToWindow = 0;
    QImage Picture; // the window without options as it first ran, the part of it on the screen

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mappedOnlyAfterCalibration();
    void title();
    void fixedSize();
    void centredOnScreen();
    void picture();
    void icon();
    void desktopEntryNamesTheWindow();
    void closeStopsTheProgram();
    void qtOptionsChangeNothing();
};

QString TTestRealWindow::ProgramState() {
    Errors += Program.readAllStandardError();
    return QStringLiteral("program state %1, exit status %2, exit code %3, stderr:\n%4")
        .arg(Program.state())
        .arg(Program.exitStatus())
        .arg(Program.exitCode())
        .arg(QString::fromLocal8Bit(Errors));
}

void TTestRealWindow::initTestCase() {
    QVERIFY2(Probe.IsOpen(), "no X display: run this test under xvfb-run");

    // The program must find the X server, not Qt's offscreen platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Program.setProcessEnvironment(environment);
    TBuiltProgram::Set(Program,
                       qEnvironmentVariable("SMPTEST_PROGRAM", QStringLiteral(SMPTEST_PROGRAM)));
    qInfo("program %s", qPrintable(Program.program() + ' ' + Program.arguments().join(' ')));

    QElapsedTimer clock;
    clock.start();
    Program.start();
    QVERIFY2(Program.waitForStarted(10000), qPrintable(Program.errorString()));

    // Between looks the program gets a moment to exit; if it has, stop looking.
    Window = Probe.FindProcessWindow(Program.processId(), QDeadlineTimer(30000), [this] {
        return !Program.waitForFinished(50) && Program.state() == QProcess::Running;
    });
    MillisecondsToWindow = clock.elapsed();
    QVERIFY2(Window != 0,
             qPrintable(QStringLiteral("no mapped window of the program after %1 ms; %2")
                            .arg(MillisecondsToWindow)
                            .arg(ProgramState())));
    qInfo("window 0x%lx mapped after at most %lld ms", Window, MillisecondsToWindow);

    // A few display ticks, so the picture shows rates rather than "Please wait...".
    QTest::qWait(1000);
    Picture = Probe.Grab(Window);
    QVERIFY2(!Picture.isNull(), "X copied no part of the window");
}

void TTestRealWindow::cleanupTestCase() {
    if (Program.state() != QProcess::NotRunning) {
        Program.kill();
        Program.waitForFinished(10000);
    }
}

void TTestRealWindow::mappedOnlyAfterCalibration() {
    // Calibration waits for the first worker's first rate, which it publishes
    // at the end of a one-second window; the window is mapped after that. The
    // time measured is from before the start to after the window was seen, so
    // it can only be longer than the program's own.
    QVERIFY2(MillisecondsToWindow >= 1000,
             qPrintable(QStringLiteral("mapped %1 ms after the start").arg(MillisecondsToWindow)));
}

void TTestRealWindow::title() {
    const std::optional<QString> netWmName = Probe.NetWmName(Window);
    const std::optional<QString> wmName = Probe.WmName(Window);
    QVERIFY2(netWmName || wmName, "the window has neither _NET_WM_NAME nor WM_NAME");
    if (netWmName)
        QCOMPARE(*netWmName, Caption);
    if (wmName)
        QCOMPARE(*wmName, Caption);
    // Found by its title too, and it is the only window that has it.
    QCOMPARE(Probe.FindWindow(Caption, QDeadlineTimer(0)), Window);

    // The application's name is another text: it names the program's class,
    // and never appears in the title.
    const std::optional<QString> wmClass = Probe.WmClass(Window);
    QVERIFY2(wmClass, "the window has no WM_CLASS");
    QCOMPARE(*wmClass, ApplicationName);
    QVERIFY(!Probe.Title(Window).contains(ApplicationName));
}

void TTestRealWindow::fixedSize() {
    QCOMPARE(Probe.Geometry(Window).size(), ClientSize);
    const TX11Probe::TSizeHints hints = Probe.SizeHints(Window);
    QVERIFY2(hints.HasMin, "WM_NORMAL_HINTS has no minimum size");
    QVERIFY2(hints.HasMax, "WM_NORMAL_HINTS has no maximum size");
    QCOMPARE(hints.Min, ClientSize);
    QCOMPARE(hints.Max, ClientSize);
}

void TTestRealWindow::centredOnScreen() {
    // With no window manager the client area is the whole window, so it is
    // the client area that is centred; an odd leftover may go either way. On
    // a screen smaller than the window its top left corner stays on screen.
    const QSize screen = Probe.ScreenSize();
    const QRect geometry = Probe.Geometry(Window);
    const QPoint centred(qMax(0, (screen.width() - ClientSize.width()) / 2),
                         qMax(0, (screen.height() - ClientSize.height()) / 2));
    qInfo("screen %dx%d, window %dx%d at (%d, %d)", screen.width(), screen.height(),
          geometry.width(), geometry.height(), geometry.x(), geometry.y());
    QVERIFY2(qAbs(geometry.x() - centred.x()) <= 1 && qAbs(geometry.y() - centred.y()) <= 1,
             qPrintable(QStringLiteral("at (%1, %2), centred is (%3, %4)")
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(centred.x())
                            .arg(centred.y())));
}

void TTestRealWindow::picture() {
    // The window as it is on the screen, kept beside the test for a person to
    // look at: all of it that is on the screen, painted (an unpainted window
    // is one colour), and steady while its workers run but for the fields
    // that show their rates.
    const QString file =
        QCoreApplication::applicationDirPath() + QStringLiteral("/realwindow-%1x%2.png")
                                                     .arg(Probe.ScreenSize().width())
                                                     .arg(Probe.ScreenSize().height());
    QVERIFY(Picture.save(file, "PNG"));
    qInfo("picture of the window: %s", qPrintable(QFileInfo(file).absoluteFilePath()));
    QCOMPARE(Picture.size(),
             Probe.Geometry(Window).intersected(QRect(QPoint(0, 0), Probe.ScreenSize())).size());
    QSet<QRgb> colours;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            colours.insert(Picture.pixel(x, y));
    QVERIFY2(colours.size() >= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    // Five display ticks later, past the workers' next published rate.
    QTest::qWait(1250);
    const QImage later = Probe.Grab(Window);
    const qsizetype differing = DifferingPixels(Picture, later);
    if (differing != 0) {
        const QString laterFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/realwindow-later.png");
        later.save(laterFile, "PNG");
        QFAIL(qPrintable(QStringLiteral("%1 pixels outside the rate fields changed; later: %2")
                             .arg(differing)
                             .arg(laterFile)));
    }
}

void TTestRealWindow::icon() {
    // The window offers the application's icon, drawn at the sizes a window
    // manager or task bar picks from, pixel for pixel as built.
    const std::vector<QImage> icons = Probe.Icons(Window);
    QVERIFY2(!icons.empty(), "the window has no _NET_WM_ICON");
    for (const int size : {16, 32, 48}) {
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png")
                                 .arg(QStringLiteral(SMPTEST_ICON_THEME))
                                 .arg(size)
                                 .arg(QStringLiteral(SMPTEST_ID));
        const QImage built(path);
        QVERIFY2(!built.isNull(), qPrintable(path));
        const auto offered = std::find_if(icons.begin(), icons.end(), [size](const QImage& icon) {
            return icon.size() == QSize(size, size);
        });
        QVERIFY2(offered != icons.end(), qPrintable(QStringLiteral("no %1 x %1 icon").arg(size)));
        // Premultiplied, as Qt holds icons: colours under full transparency
        // and rounding at low opacity are not kept.
        QCOMPARE(offered->convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 built.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TTestRealWindow::desktopEntryNamesTheWindow() {
    // A desktop matches the window to its menu entry by the class part of
    // WM_CLASS, and shows the entry's icon for it.
    const QString entry =
        qEnvironmentVariable("SMPTEST_DESKTOP_ENTRY", QStringLiteral(SMPTEST_DESKTOP_ENTRY));
    const std::optional<QString> startupWmClass =
        DesktopEntryValue(entry, QStringLiteral("StartupWMClass"));
    QVERIFY2(startupWmClass, qPrintable(entry + QStringLiteral(" has no StartupWMClass")));
    const std::optional<QString> wmClass = Probe.WmClass(Window);
    QVERIFY2(wmClass, "the window has no WM_CLASS");
    QCOMPARE(*startupWmClass, *wmClass);
    QCOMPARE(DesktopEntryValue(entry, QStringLiteral("Icon")), QStringLiteral(SMPTEST_ID));
}

void TTestRealWindow::closeStopsTheProgram() {
    QVERIFY2(Probe.Protocols(Window).contains(QStringLiteral("WM_DELETE_WINDOW")),
             "the window does not take part in WM_DELETE_WINDOW");
    QVERIFY2(Program.state() == QProcess::Running, qPrintable(ProgramState()));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(Probe.Close(Window));
    QVERIFY2(Program.waitForFinished(30000), qPrintable(ProgramState()));
    qInfo("exited %lld ms after WM_DELETE_WINDOW", clock.elapsed());

    const QString state = ProgramState();
    QVERIFY2(Program.exitStatus() == QProcess::NormalExit, qPrintable(state));
    QVERIFY2(Program.exitCode() == 0, qPrintable(state));

    // Qt may note harmless things about the environment (XDG_RUNTIME_DIR and
    // the like); a worker left running or a crash on the way out is not one.
    for (const QByteArray& line : Errors.split('\n')) {
        QVERIFY2(!line.contains("QThread: Destroyed while thread is still running"), line);
        QVERIFY2(!line.toLower().contains("abort"), line);
        QVERIFY2(!line.contains("Segmentation fault"), line);
        QVERIFY2(!line.contains("terminate called"), line);
    }
}

void TTestRealWindow::qtOptionsChangeNothing() {
    // Options Qt's application object takes from a command line: a mirrored
    // layout, another title and another style. The program passes Qt none of
    // its arguments, so its window is the one it shows without them.
    QProcess program;
    program.setProcessEnvironment(Program.processEnvironment());
    TBuiltProgram::Set(program,
                       qEnvironmentVariable("SMPTEST_PROGRAM", QStringLiteral(SMPTEST_PROGRAM)),
                       {"-reverse", "-qwindowtitle", "Hello", "-style", "windows"});
    const auto end = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    });
    program.start();
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    const TX11Probe::WindowId window =
        Probe.FindProcessWindow(program.processId(), QDeadlineTimer(30000), [&program] {
            return !program.waitForFinished(50) && program.state() == QProcess::Running;
        });
    QVERIFY2(window != 0, qPrintable("no mapped window; stderr:\n" +
                                     QString::fromLocal8Bit(program.readAllStandardError())));

    QCOMPARE(Probe.Title(window), Caption);
    QCOMPARE(Probe.WmName(window).value_or(Caption), Caption);
    QCOMPARE(Probe.Geometry(window).size(), ClientSize);

    // Pixel for pixel the same window outside the fields that change: not
    // mirrored (the track bar's thumb at the left, Edit1 right of
    // ProgressBar1, the radio buttons left of their texts), in the same
    // style. Looked at until it is painted, for at most ten seconds.
    QImage seen;
    qsizetype differing = -1;
    for (const QDeadlineTimer deadline(10000); differing != 0 && !deadline.hasExpired();
         QThread::msleep(100)) {
        seen = Probe.Grab(window);
        differing = DifferingPixels(Picture, seen);
    }
    if (differing != 0) {
        const QString file =
            QCoreApplication::applicationDirPath() + QStringLiteral("/realwindow-options.png");
        seen.save(file, "PNG");
        QFAIL(qPrintable(QStringLiteral("%1 pixels differ from the window without options; "
                                        "the window with them: %2")
                             .arg(differing)
                             .arg(file)));
    }

    QVERIFY(Probe.Close(window));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TTestRealWindow)
#include "tst_realwindow.moc"
