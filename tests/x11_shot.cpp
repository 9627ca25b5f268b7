// Takes the picture of the window: starts the program on the current X
// display, waits for its window and then for the rates to be shown, saves the
// window's pixels as a PNG and closes the program as a window manager would.
//
//   x11_shot PROGRAM OUTPUT.png [SETTLE_MILLISECONDS [ACTION...]]
//
// The actions come between the window's appearance and the settling time:
// "click:X,Y" clicks at a point of the window given at scale 1 (QT_SCALE_FACTOR
// multiplies it), "key:KEYSYM" presses a key (End) and "wait:MS" waits.
#include "x11_probe.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

class TX11Shot {
public:
    static int Run(const QStringList& arguments);

private:
    static int Fail(QProcess& program, const QString& message);
};

int TX11Shot::Fail(QProcess& program, const QString& message) {
    std::fprintf(stderr, "x11_shot: %s\n", qPrintable(message));
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
    const QByteArray errors = program.readAllStandardError();
    if (!errors.isEmpty())
        std::fprintf(stderr, "the program's stderr:\n%s\n", errors.constData());
    return 1;
}

int TX11Shot::Run(const QStringList& arguments) {
    if (arguments.size() < 3) {
        std::fprintf(stderr,
                     "usage: x11_shot PROGRAM OUTPUT.png [SETTLE_MILLISECONDS [ACTION...]]\n");
        return 2;
    }
    const QString output = arguments[2];
    const int settle = arguments.size() > 3 ? arguments[3].toInt() : 3000;

    QProcess program;
    const TX11Probe probe;
    if (!probe.IsOpen())
        return Fail(program, QStringLiteral("cannot open the X display"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.setProgram(arguments[1]);
    program.start();
    if (!program.waitForStarted(10000))
        return Fail(program, program.errorString());

    const auto stillRunning = [&program] {
        return !program.waitForFinished(50) && program.state() == QProcess::Running;
    };
    const TX11Probe::WindowId window =
        probe.FindProcessWindow(program.processId(), QDeadlineTimer(30000), stillRunning);
    if (!window)
        return Fail(program, QStringLiteral("the program mapped no window"));

    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    for (const QString& action : arguments.mid(4)) {
        const QString value = action.section(QLatin1Char(':'), 1);
        bool done = false;
        if (action.startsWith(QLatin1String("click:"))) {
            const QPoint at(qRound(value.section(QLatin1Char(','), 0, 0).toInt() * scale),
                            qRound(value.section(QLatin1Char(','), 1, 1).toInt() * scale));
            done = probe.Click(window, at);
        } else if (action.startsWith(QLatin1String("key:"))) {
            done = probe.PressKey(qPrintable(value));
        } else if (action.startsWith(QLatin1String("wait:"))) {
            done = !program.waitForFinished(value.toInt());
        }
        if (!done)
            return Fail(program, QStringLiteral("cannot do %1").arg(action));
    }

    // The display ticks four times a second; after a few of them both rate
    // fields hold numbers rather than the text shown while calibrating.
    if (program.waitForFinished(settle))
        return Fail(program, QStringLiteral("the program ended before the picture was taken"));

    const QImage image = probe.Grab(window);
    if (image.isNull())
        return Fail(program, QStringLiteral("cannot read the window's pixels"));
    if (!image.save(output, "PNG"))
        return Fail(program, QStringLiteral("cannot write %1").arg(output));
    std::printf("x11_shot: %dx%d window saved to %s\n", image.width(), image.height(),
                qPrintable(output));

    if (!probe.Close(window))
        return Fail(program, QStringLiteral("cannot send WM_DELETE_WINDOW"));
    if (!program.waitForFinished(30000))
        return Fail(program, QStringLiteral("the program did not end after WM_DELETE_WINDOW"));
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return Fail(program, QStringLiteral("the program ended with status %1, code %2")
                                 .arg(program.exitStatus())
                                 .arg(program.exitCode()));
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return TX11Shot::Run(QCoreApplication::arguments());
}
