// How true the first 100 percent is: the window's Edit1 percentage right
// after the program starts, against the same process after two recalibrations
// ("Memory Read", then back to "Sine Calculation"), one worker throughout.
// Each start is a process of its own, as a user's start is; the figures are
// the median of the first three distinct readings of each phase, and the
// median over the starts. Runs the window on the platform the environment
// gives (make bench: a private X server).
// Options: --starts N (default 5).
#include "SMP_QtWindow.h"
#include "bench_figures.h"
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The median of the next `count` distinct percentages Edit1 shows; 0 when
// none came in `seconds`.
double NextReadings(TSMP_QtWindow& window, int count, int seconds) {
    static const QRegularExpression percent(QStringLiteral(" = ([0-9.]+)%$"));
    const auto* edit1 = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    const auto* timer1 = window.findChild<QTimer*>(QStringLiteral("Timer1"));
    std::vector<double> readings;
    QString previous = edit1->text();
    QEventLoop loop;
    const QMetaObject::Connection tick = QObject::connect(timer1, &QTimer::timeout, [&] {
        const QString text = edit1->text();
        if (text == previous)
            return;
        previous = text;
        const QRegularExpressionMatch match = percent.match(text);
        if (match.hasMatch())
            readings.push_back(match.captured(1).toDouble());
        if (int(readings.size()) == count)
            loop.quit();
    });
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(tick);
    return Median(readings);
}

// The calibrated base: ProgressBar1's range is eight times it; 0 while the
// bar keeps the range of 100 it has before any calibration.
int32_t BaseOf(const QProgressBar& bar) {
    return bar.maximum() % 8 == 0 ? bar.maximum() / 8 : 0;
}

// One start: prints "<first> <recalibrated> <first base> <recalibrated base>
// <seconds of the last calibration>".
int OneStart(int argc, char** argv) {
    QApplication application(argc, argv);
    TSMP_QtWindow window;
    const auto* operation = window.findChild<TSMP_RadioGroup*>(QStringLiteral("Operation"));
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    window.Open(); // calibrates one worker before the window appears
    RunUntilSettled(window);
    const int32_t firstBase = BaseOf(*bar);
    const double first = NextReadings(window, 3, 10);
    operation->Button(1)->click(); // "Memory Read"
    RunUntilSettled(window);
    QElapsedTimer change;
    change.start();
    operation->Button(0)->click(); // back to "Sine Calculation"
    RunUntilSettled(window);
    const double seconds = change.elapsed() / 1000.0;
    const double later = NextReadings(window, 3, 10);
    std::printf("%.1f %.1f %d %d %.2f\n", first, later, firstBase, BaseOf(*bar), seconds);
    window.close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int starts = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--one") == 0)
            return OneStart(argc, argv);
        if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc)
            starts = std::max(1, std::atoi(argv[++i]));
    }

    QCoreApplication application(argc, argv);
    std::printf("smp_calibration: Edit1 with one worker, right after the start and after two "
                "recalibrations, %d starts\n",
                starts);
    std::printf("  %-5s %10s %15s %10s %11s %13s   %s\n", "start", "first %", "recalibrated %",
                "base", "base later", "run change s", "load average before the start");
    std::vector<double> firsts, laters, ratios, changes;
    for (int start = 1; start <= starts; ++start) {
        const std::string load = LoadAverage();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one")});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::printf("  %-5d the window did not finish its start\n", start);
            child.kill();
            child.waitForFinished();
            continue;
        }
        double first = 0, later = 0, seconds = 0;
        int firstBase = 0, laterBase = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %d %d %lf", &first,
                        &later, &firstBase, &laterBase, &seconds) != 5 ||
            first <= 0 || later <= 0 || laterBase <= 0) {
            std::printf("  %-5d no readings\n", start);
            continue;
        }
        std::printf("  %-5d %10.1f %15.1f %10d %11d %13.2f   %s\n", start, first, later, firstBase,
                    laterBase, seconds, load.c_str());
        std::fflush(stdout);
        firsts.push_back(first);
        laters.push_back(later);
        ratios.push_back(100.0 * firstBase / laterBase);
        changes.push_back(seconds);
    }
    std::printf("  median: first %.1f %%, recalibrated %.1f %%, first base / recalibrated base "
                "%.1f %%, run change %.2f s (%zu starts); load average after: %s\n",
                Median(firsts), Median(laters), Median(ratios), Median(changes), firsts.size(),
                LoadAverage().c_str());
    return firsts.empty() ? 1 : 0;
}
