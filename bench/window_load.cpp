// What the window costs its own thread: the main thread's CPU time while the
// display runs with 1 and 2 workers, while a run change calibrates, and how
// long stopping 8 workers takes compared with one pass of their kernel.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// figures are medians of a few runs, except the single close() at the end.
// Options: --seconds N (length of one steady-state window, default 10),
//          --cycles N (rounds of the stop measurement, default 3).
#include "SMP_Kernels.h"
#include "SMP_QtWindow.h"
#include "bench_blocks.h"
#include "bench_figures.h"
#include "bench_window.h"
#include "live_blocks.h"
#include "window_controls.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Min(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The calling thread's CPU time and voluntary context switches next to wall time.
struct TThreadSample {
    TClock::time_point Wall;
    double Cpu = 0.0; // seconds
    long Waits = 0;   // voluntary context switches: how often the thread went to sleep

    static TThreadSample Now() {
        TThreadSample sample;
        timespec cpu;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        sample.Cpu = static_cast<double>(cpu.tv_sec) + cpu.tv_nsec * 1e-9;
        rusage usage;
        getrusage(RUSAGE_THREAD, &usage);
        sample.Waits = usage.ru_nvcsw;
        sample.Wall = TClock::now();
        return sample;
    }
};

struct TLoad {
    double WallSeconds = 0.0;
    double CpuSeconds = 0.0;
    long Waits = 0;

    double Percent() const { return WallSeconds > 0 ? CpuSeconds * 100.0 / WallSeconds : 0.0; }

    static TLoad Between(const TThreadSample& from, const TThreadSample& to) {
        return {Seconds(to.Wall - from.Wall), to.Cpu - from.Cpu, to.Waits - from.Waits};
    }
};

// Lets the main event loop run for a while.
void RunEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One pass of a kernel on a buffer of the window's size code, run on this
// thread; the median of many passes after a few warm-up ones.
double PassSeconds(TSMP_Pass pass, int32_t sizeCode) {
    TBenchBlocks blocks(sizeCode);
    const TSMP_Work& work = blocks.Work;

    for (int i = 0; i < 5; ++i)
        pass(work);
    std::vector<double> times;
    const auto budgetEnd = TClock::now() + std::chrono::milliseconds(400);
    while (times.size() < 21 || (times.size() < 2000 && TClock::now() < budgetEnd)) {
        const auto start = TClock::now();
        pass(work);
        times.push_back(Seconds(TClock::now() - start));
    }
    return Median(times);
}

// Watches the number of running worker bodies from its own thread while the
// window thread stops them, and notes when each one has ended.
class TStopWatcher {
public:
    void Start(TClock::time_point origin) {
        Origin = origin;
        Ends.clear();
        Done.store(false, std::memory_order_relaxed);
        Watcher = std::thread([this] { Watch(); });
    }
    void Stop() {
        Done.store(true, std::memory_order_relaxed);
        Watcher.join();
    }
    // Seconds from the origin to the end of each body, in order.
    std::vector<double> Ends;

private:
    void Watch() {
        // Fine-grained sleeps: a sine pass lasts only tens of microseconds.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        int32_t running = TLiveBlocks::Bodies();
        const timespec nap{0, 20000};
        while (running > 0 && !Done.load(std::memory_order_relaxed)) {
            const int32_t now = TLiveBlocks::Bodies();
            const double at = Seconds(TClock::now() - Origin);
            for (; running > now && running > 0; --running)
                Ends.push_back(at);
            if (running > 0)
                clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
        }
    }

    TClock::time_point Origin;
    std::atomic<bool> Done{false};
    std::thread Watcher;
};

// The window selections that decide the workers' kernel.
struct TConfig {
    int32_t Operation = 0;
    int32_t MemorySize = 0;
    int32_t CodeType = 0;

    auto Key() const { return std::make_tuple(Operation, MemorySize, CodeType); }
    bool operator<(const TConfig& other) const { return Key() < other.Key(); }

    static TConfig Of(const TWindowControls& window) {
        return {window.Operation->ItemIndex(), window.MemorySize->ItemIndex(),
                window.CodeType->ItemIndex()};
    }
    std::string Name(const TWindowControls& window) const {
        return window.Operation->Items().at(Operation).toStdString() + " " +
               window.MemorySize->Items().at(MemorySize).toStdString() + " " +
               window.CodeType->Items().at(CodeType).toStdString();
    }
    TSMP_Pass Pass() const {
        return TSMP_Kernels::Of(TSMP_Selection::CodeTypeOf(CodeType))
            .For(TSMP_Operation(Operation));
    }
};

// Stopping 8 workers: the whole stop, the longest wait for a single worker,
// and how long one pass took each worker while all 8 ran.
struct TStop {
    double Total = 0.0;
    double LongestOne = 0.0;
    double SharedPass = 0.0; // 0 when not every worker had published a rate yet

    static double LongestGap(const std::vector<double>& ends) {
        double longest = 0.0;
        double previous = 0.0;
        for (double end : ends) {
            longest = std::max(longest, end - previous);
            previous = end;
        }
        return longest;
    }
};

// The window, its workers' bodies counted for the watcher, and what this
// benchmark reads of its run from outside: the workers of the run that
// stands, in the order the controller had them made (slot by slot, after the
// controls went off for the run change), and GroupBox2's captions as the
// controller has them shown.
class TLoadWindow : public TSMP_QtWindow {
public:
    TLoadWindow()
        : TSMP_QtWindow(nullptr, [this](const TSMP_Selection& selection, int32_t codeType) {
              auto worker = selection.NewWorker(codeType, TLiveBlocks::System());
              Run.push_back(worker.get());
              return worker;
          }) {}

    const TWindowControls Form{*this};
    // Valid until the next run change begins.
    std::vector<const TSMP_Worker*> Run;
    // Called once GroupBox2 shows a new caption.
    std::function<void(const std::string&)> CaptionShown;

    void EnableControls(bool enabled) override {
        // The run's workers are stopped next.
        if (!enabled)
            Run.clear();
        TSMP_QtWindow::EnableControls(enabled);
    }
    void ShowRunCaption(const std::string& caption) override {
        TSMP_QtWindow::ShowRunCaption(caption);
        if (CaptionShown)
            CaptionShown(caption);
    }
};

// The wall time of one pass per worker while all of them run, from the rates
// they published last; 0 until every one has published.
double SharedPassSeconds(const std::vector<const TSMP_Worker*>& run, int count) {
    double passesPerSecond = 0.0;
    for (int i = 0; i < count; ++i) {
        const TSMP_Worker* worker = i < static_cast<int>(run.size()) ? run[i] : nullptr;
        const int32_t rate = worker ? TSMP_Worker::WindowCount(worker->Window.load()) : 0;
        if (rate <= 0)
            return 0.0;
        passesPerSecond += rate;
    }
    return count / passesPerSecond;
}

void PrintLoadRow(const char* what, const std::vector<TLoad>& loads) {
    std::vector<double> percent, wall, cpu, waits;
    for (const TLoad& load : loads) {
        percent.push_back(load.Percent());
        wall.push_back(load.WallSeconds);
        cpu.push_back(load.CpuSeconds * 1e3);
        waits.push_back(load.WallSeconds > 0 ? load.Waits / load.WallSeconds : 0.0);
    }
    std::printf("  %-34s %8.3f %8.3f %8.3f %9.3f %9.2f %9.1f\n", what, Median(percent),
                Min(percent), Max(percent), Median(wall), Median(cpu), Median(waits));
}

} // namespace

int main(int argc, char** argv) {
    int steadySeconds = 10;
    int cycles = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            steadySeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cycles") == 0)
            cycles = std::max(1, std::atoi(argv[i + 1]));
    }
    const int repeats = 3;
    // Long enough for every one of 8 new workers to publish a first rate.
    const int moment = 2000;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Windows are closed and made again; the event loops in between must keep running.
    QApplication::setQuitOnLastWindowClosed(false);

    std::printf("smp_window_load: platform %s, %u hardware threads, load average at start: %s\n",
                qPrintable(QApplication::platformName()), std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    std::fflush(stdout);

    // One pass of each kernel that is stopped below, on this thread before any
    // worker runs.
    const std::vector<TConfig> stopped = {{int32_t(TSMP_Operation::SineCalculation), 5, 0},
                                          {int32_t(TSMP_Operation::MemoryHistogram), 5, 0},
                                          {int32_t(TSMP_Operation::MemoryHistogram), 5, 1},
                                          {int32_t(TSMP_Operation::SineCalculation), 5, 1}};
    std::map<TConfig, double> passTime;
    for (const TConfig& config : stopped)
        passTime[config] = PassSeconds(config.Pass(), config.MemorySize);

    // Workers whose bodies the watcher sees end.
    TLoadWindow window;
    const auto showStart = TClock::now();
    window.Open(); // runs and calibrates the first worker
    RunUntilSettled(window);
    const double showSeconds = Seconds(TClock::now() - showStart);

    // 1. The display with 1, then 2 workers.
    std::vector<TLoad> steady[2];
    for (int tasks = 1; tasks <= 2; ++tasks) {
        if (tasks > 1)
            window.Form.TrackBar1->setValue(tasks); // stops, calibrates and starts
        RunUntilSettled(window);
        RunEventLoop(500);
        for (int i = 0; i < repeats; ++i) {
            const TThreadSample from = TThreadSample::Now();
            RunEventLoop(steadySeconds * 1000);
            steady[tasks - 1].push_back(TLoad::Between(from, TThreadSample::Now()));
        }
    }

    // 2. A run change: the click stops the 2 workers, calibrates one and starts
    // the second again. Alternating between two operations; the last leaves
    // "Sine Calculation" selected.
    std::vector<TLoad> calibrations;
    for (int i = 0; i < 2 * repeats; ++i) {
        QRadioButton* button = window.Form.Operation->Button(i % 2 == 0 ? 1 : 0);
        const TThreadSample from = TThreadSample::Now();
        button->click();
        RunUntilSettled(window);
        calibrations.push_back(TLoad::Between(from, TThreadSample::Now()));
        RunEventLoop(300);
    }
    // The calibrated base: ProgressBar1's range is eight times it.
    const int32_t baseCount = window.Form.ProgressBar1->maximum() / 8;
    const std::string calibratedName = TConfig::Of(window.Form).Name(window.Form);

    // 3. Stopping 8 workers. Every click on a selection first stops all workers
    // (RunTasks(0), which ends with GroupBox2's caption "Run 0 Task(s)"), then
    // calibrates and starts 8 of the new selection; the stop is timed from the
    // click to that caption.
    TStopWatcher watcher;
    TClock::time_point clickStart;
    TClock::time_point stopEnd;
    bool awaitingStop = false;
    const std::string stopCaption = TSMP_RunController::RunCaption(0);
    window.CaptionShown = [&](const std::string& caption) {
        if (awaitingStop && caption == stopCaption) {
            stopEnd = TClock::now();
            awaitingStop = false;
        }
    };
    std::map<TConfig, std::vector<TStop>> stops;
    std::vector<TConfig> order;
    const auto timedClick = [&](QAbstractButton* button) {
        RunEventLoop(moment); // the 8 workers run a moment first
        const TConfig running = TConfig::Of(window.Form);
        const int32_t bodies = TLiveBlocks::Bodies();
        const double sharedPass = SharedPassSeconds(window.Run, TSMP_Workload::MaxWorkers);
        awaitingStop = true;
        clickStart = TClock::now();
        watcher.Start(clickStart);
        button->click();
        watcher.Stop();
        RunUntilSettled(window);
        if (awaitingStop || bodies != TSMP_Workload::MaxWorkers)
            return; // no stop of 8 happened
        TStop stop;
        stop.Total = Seconds(stopEnd - clickStart);
        // A last end the watcher missed lies before the caption "Run 0 Task(s)".
        if (watcher.Ends.size() < static_cast<size_t>(bodies))
            watcher.Ends.push_back(stop.Total);
        stop.LongestOne = TStop::LongestGap(watcher.Ends);
        stop.SharedPass = sharedPass;
        if (stops.find(running) == stops.end())
            order.push_back(running);
        stops[running].push_back(stop);
    };

    window.Form.TrackBar1->setValue(8);
    RunUntilSettled(window);
    timedClick(window.Form.MemorySize->Button(5)); // now 8 x Sine Calculation 4096K Assembly
    for (int cycle = 0; cycle < cycles; ++cycle) {
        timedClick(window.Form.Operation->Button(int32_t(TSMP_Operation::MemoryHistogram)));
        timedClick(window.Form.CodeType->Button(1));
        timedClick(window.Form.Operation->Button(int32_t(TSMP_Operation::SineCalculation)));
        timedClick(window.Form.CodeType->Button(0));
    }

    // The same with close(): 8 x Memory Histogram 4096K Assembly, stopped by
    // the window's own close handler.
    timedClick(window.Form.Operation->Button(int32_t(TSMP_Operation::MemoryHistogram)));
    RunEventLoop(moment);
    const TConfig closed = TConfig::Of(window.Form);
    const int32_t bodiesBeforeClose = TLiveBlocks::Bodies();
    const double closeSharedPass = SharedPassSeconds(window.Run, TSMP_Workload::MaxWorkers);
    const auto closeStart = TClock::now();
    watcher.Start(closeStart);
    window.close();
    const double closeSeconds = Seconds(TClock::now() - closeStart);
    watcher.Stop();
    if (watcher.Ends.size() < static_cast<size_t>(bodiesBeforeClose))
        watcher.Ends.push_back(closeSeconds);
    const double closeLongestOne = TStop::LongestGap(watcher.Ends);

    // 4. For comparison, 8 workers without the window, made by this (raised)
    // thread as the window makes them: stopped one after another, each waited
    // for before the next is told, as the window does; and all told first,
    // then waited for.
    struct TReference {
        TConfig Config;
        std::vector<double> OneByOne, AllFirst;
    };
    std::vector<TReference> references = {
        {{int32_t(TSMP_Operation::MemoryHistogram), 5, 0}, {}, {}},
        {{int32_t(TSMP_Operation::SineCalculation), 5, 0}, {}, {}}};
    for (TReference& reference : references) {
        TSMP_Selection selection;
        selection.Operation = reference.Config.Operation;
        selection.MemorySize = reference.Config.MemorySize;
        for (int i = 0; i < 2 * repeats; ++i) {
            const bool allFirst = i % 2 == 1;
            TSMP_Worker* workers[TSMP_Workload::MaxWorkers];
            for (TSMP_Worker*& worker : workers) {
                worker =
                    selection.NewWorker(reference.Config.CodeType, TLiveBlocks::System()).release();
                worker->Resume();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(moment / 2));
            const auto start = TClock::now();
            if (allFirst) {
                for (TSMP_Worker* worker : workers)
                    worker->Terminate();
                for (TSMP_Worker* worker : workers)
                    worker->WaitFor();
            } else {
                for (TSMP_Worker* worker : workers) {
                    worker->Terminate();
                    worker->WaitFor();
                }
            }
            (allFirst ? reference.AllFirst : reference.OneByOne)
                .push_back(Seconds(TClock::now() - start) * 1e3);
            for (TSMP_Worker* worker : workers)
                delete worker;
        }
    }

    // The report.
    std::printf("\nFirst run (calibrates 1 worker): %.3f s wall\n", showSeconds);
    std::printf("\n1. Main thread CPU, steady state (%d windows of %d s; median, min, max)\n",
                repeats, steadySeconds);
    std::printf("  %-34s %8s %8s %8s %9s %9s %9s\n", "", "CPU %", "min", "max", "wall s", "CPU ms",
                "sleeps/s");
    PrintLoadRow("1 worker", steady[0]);
    PrintLoadRow("2 workers", steady[1]);
    std::printf("  target: under 1 %% of one core\n");

    std::printf("\n2. Main thread CPU during a run change with calibration (%zu clicks)\n",
                calibrations.size());
    std::printf("  %-34s %8s %8s %8s %9s %9s %9s\n", "", "CPU %", "min", "max", "wall s", "CPU ms",
                "sleeps/s");
    PrintLoadRow("Operation click, 2 workers", calibrations);
    std::printf("  target: under 5 %%; the last click calibrated %s at %d passes/s\n",
                calibratedName.c_str(), baseCount);

    std::printf("\n3. Stopping 8 workers (medians; one pass alone on this thread, and per worker "
                "while all 8 ran)\n");
    std::printf("  %-44s %3s %8s %8s %8s %8s %8s %8s %8s %8s\n", "workers stopped", "n", "stop ms",
                "min", "max", "pass ms", "passes", "8-run ms", "passes", "1 worker");
    const auto row = [&](const std::string& name, const TConfig& config,
                         const std::vector<TStop>& list) {
        std::vector<double> total, longest, shared;
        for (const TStop& stop : list) {
            total.push_back(stop.Total * 1e3);
            longest.push_back(stop.LongestOne * 1e3);
            if (stop.SharedPass > 0)
                shared.push_back(stop.SharedPass * 1e3);
        }
        const auto pass = passTime.find(config);
        const double passMs = pass == passTime.end() ? 0.0 : pass->second * 1e3;
        const double sharedMs = Median(shared);
        std::printf("  %-44s %3zu %8.2f %8.2f %8.2f ", name.c_str(), list.size(), Median(total),
                    Min(total), Max(total));
        if (passMs > 0)
            std::printf("%8.3f %8.1f ", passMs, Median(total) / passMs);
        else
            std::printf("%8s %8s ", "-", "-");
        if (sharedMs > 0)
            std::printf("%8.3f %8.2f ", sharedMs, Median(total) / sharedMs);
        else
            std::printf("%8s %8s ", "-", "-");
        std::printf("%8.2f\n", Median(longest));
    };
    for (const TConfig& config : order)
        row(config.Name(window.Form), config, stops[config]);
    if (bodiesBeforeClose == TSMP_Workload::MaxWorkers) {
        TStop stop{closeSeconds, closeLongestOne, closeSharedPass};
        row("close(): " + closed.Name(window.Form), closed, {stop});
    }
    std::printf("  stop ms: click until \"Run 0 Task(s)\" (close(): the whole call); passes: stop "
                "ms / pass ms;\n  8-run ms: one pass of one worker while 8 shared %u hardware "
                "threads; 1 worker: longest\n  wait for a single worker to end, ms. Target: "
                "stop <= 8 passes, ~1 in practice.\n",
                std::thread::hardware_concurrency());
    std::printf("\n4. Reference without the window: 8 workers stopped one by one vs all told "
                "first (%d runs each)\n",
                repeats);
    std::printf("  %-44s %10s %8s %8s %10s %8s %8s %8s\n", "workers stopped", "1-by-1 ms", "min",
                "max", "all ms", "min", "max", "pass ms");
    for (const TReference& reference : references) {
        const auto pass = passTime.find(reference.Config);
        std::printf("  %-44s %10.2f %8.2f %8.2f %10.2f %8.2f %8.2f %8.3f\n",
                    reference.Config.Name(window.Form).c_str(), Median(reference.OneByOne),
                    Min(reference.OneByOne), Max(reference.OneByOne), Median(reference.AllFirst),
                    Min(reference.AllFirst), Max(reference.AllFirst),
                    pass == passTime.end() ? 0.0 : pass->second * 1e3);
    }

    std::printf("\nLoad average at end: %s\n", LoadAverage().c_str());
    return 0;
}
