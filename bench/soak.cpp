// A long run of the window as a user leaves it: 8 workers, Memory Histogram,
// 4096K, C++, on the display Qt finds (run it under xvfb-run for X11 without a
// desktop). Records the time of every Timer1 tick, the main thread's CPU time
// minute by minute and the resident memory, then closes the window and times
// the close. Prints a Markdown table.
// Options: --seconds N (length of the watched run, default 600).
#include "SMP_Application.h"
#include "SMP_QtWindow.h"
#include "bench_figures.h"
#include "bench_window.h"
#include "live_blocks.h"
#include "process_status.h"
#include "window_controls.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
    timespec cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + cpu.tv_nsec * 1e-9;
}

// Resident memory of this process in MB.
double ResidentMB() {
    return static_cast<double>(TProcessStatus::KB("VmRSS")) / 1024.0;
}

// The value below which `share` of the sorted values lie (nearest rank).
double Percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty())
        return 0.0;
    const size_t rank = static_cast<size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

void RunEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));

    TSMP_Application application(argc, argv);
    TSMP_Application::setApplicationName(TSMP_Application::Title);
    std::printf("smp_soak: platform %s, %d s, load average at start: %s\n",
                qPrintable(TSMP_Application::platformName()), seconds, LoadAverage().c_str());
    std::fflush(stdout);

    // Workers whose bodies are seen to have ended after the close.
    TTestWindow window;
    window.Open(); // one worker, calibrated, then the window appears
    RunUntilSettled(window);
    // The settings, through the controls as a user sets them, each run
    // standing before the next.
    window.Form.Operation->Button(int32_t(TSMP_Operation::MemoryHistogram))->click();
    RunUntilSettled(window);
    window.Form.MemorySize->Button(5)->click();
    RunUntilSettled(window);
    window.Form.CodeType->Button(1)->click();
    RunUntilSettled(window);
    window.Form.TrackBar1->setValue(8);
    RunUntilSettled(window);
    if (window.Form.GroupBox2->title() != RunCaption(8)) {
        std::fprintf(stderr, "smp_soak: the window shows '%s', not 8 workers\n",
                     qPrintable(window.Form.GroupBox2->title()));
        return 1;
    }
    RunEventLoop(2000); // every worker has published a first rate

    std::vector<TClock::time_point> ticks;
    ticks.reserve(static_cast<size_t>(seconds) * 4 + 16);
    QObject::connect(window.Form.Timer1, &QTimer::timeout,
                     [&ticks] { ticks.push_back(TClock::now()); });

    const double rssStart = ResidentMB();
    std::vector<double> cpuPerMinute;
    const auto start = TClock::now();
    double cpu = ThreadCpuSeconds();
    for (int left = seconds; left > 0; left -= 60) {
        const int span = std::min(left, 60);
        RunEventLoop(span * 1000);
        const double now = ThreadCpuSeconds();
        cpuPerMinute.push_back((now - cpu) * 60.0 / span);
        cpu = now;
    }
    const double watched = Seconds(TClock::now() - start);
    const double rssEnd = ResidentMB();
    const std::string loadEnd = LoadAverage();
    const QString shown =
        window.Form.Edit1->text() + QStringLiteral(" | ") + window.Form.Edit2->text();

    const auto closeStart = TClock::now();
    const bool closed = window.close();
    const double closeSeconds = Seconds(TClock::now() - closeStart);
    const int running = TLiveBlocks::Bodies();

    std::vector<double> intervals;
    for (size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(Seconds(ticks[i] - ticks[i - 1]) * 1000.0);
    std::sort(intervals.begin(), intervals.end());
    std::vector<double> cpuSorted = cpuPerMinute;
    std::sort(cpuSorted.begin(), cpuSorted.end());

    std::printf("\nlast display: %s\n", qPrintable(shown));
    std::printf("load average at end: %s\n\n", loadEnd.c_str());
    std::printf("| soak, %.0f s, 8 workers, Memory Histogram 4096K C++ | value |\n", watched);
    std::printf("|---|---|\n");
    std::printf("| timer ticks | %zu |\n", ticks.size());
    std::printf("| tick interval p50 / p99 / max | %.1f / %.1f / %.1f ms |\n",
                Percentile(intervals, 0.5), Percentile(intervals, 0.99),
                intervals.empty() ? 0.0 : intervals.back());
    std::printf("| tick interval min | %.1f ms |\n", intervals.empty() ? 0.0 : intervals.front());
    std::printf(
        "| main-thread CPU per minute, median / max | %.2f / %.2f s (%.2f %% / %.2f %% of a "
        "core) |\n",
        Percentile(cpuSorted, 0.5), cpuSorted.empty() ? 0.0 : cpuSorted.back(),
        Percentile(cpuSorted, 0.5) * 100.0 / 60.0,
        (cpuSorted.empty() ? 0.0 : cpuSorted.back()) * 100.0 / 60.0);
    std::printf("| resident memory, start / end | %.1f / %.1f MB |\n", rssStart, rssEnd);
    std::printf("| close: accepted, time, workers left | %s, %.0f ms, %d |\n",
                closed ? "yes" : "no", closeSeconds * 1000.0, running);
    std::printf("\nmain-thread CPU, minute by minute (s):");
    for (double value : cpuPerMinute)
        std::printf(" %.2f", value);
    std::printf("\n");
    std::fflush(stdout);
    return closed && running == 0 ? 0 : 1;
}
