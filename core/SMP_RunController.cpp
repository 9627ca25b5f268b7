#include "SMP_RunController.h"

#include "SMP_Failure.h"

#include <algorithm>
#include <exception>

TSMP_RunController::TSMP_RunController(TSMP_View& view) : View(view) {
    NewWorker = [](const TSMP_Selection& selection, int32_t codeType) {
        return new TSMP_Worker(selection, codeType);
    };
}

TSMP_RunController::~TSMP_RunController() {
    // Normally FormClose has stopped every worker already.
    StopTasks();
    FTaskCount = 0;
}

int32_t TSMP_RunController::Selected(TSMP_Choice group) const {
    switch (group) {
    case TSMP_Choice::WorkerCount:
        return TrackPosition;
    case TSMP_Choice::Operation:
        return Selection.Operation.load(std::memory_order_relaxed);
    case TSMP_Choice::MemorySize:
        return Selection.MemorySize.load(std::memory_order_relaxed);
    case TSMP_Choice::CodeType:
        return CodeType;
    }
    return -1;
}

std::string TSMP_RunController::RunCaption(int32_t taskCount) {
    return "Run " + TSMP_Text::IntToStr(taskCount) + " Task(s)";
}

void TSMP_RunController::FormShow() {
    TSMP_System::RaiseMainThread();
    TrackPosition = InitialPosition;
    ChangeRun(InitialPosition);
}

bool TSMP_RunController::FormClose() {
    if (RunChanging) {
        // Closing in the middle of a calibration: give the calibration up
        // first; the window is closed as soon as the run change has ended.
        CloseRequested = true;
        return false;
    }
    ChangeRun(0);
    View.StopTimer();
    return true;
}

void TSMP_RunController::TrackBar1Change(int32_t position) {
    if (RunChanging) {
        // The track bar is off; a program moved it: it shows the run being
        // made again.
        View.ShowChoice(TSMP_Choice::WorkerCount, TrackPosition);
        return;
    }
    // The position of the run being made from now on, as FormShow has it:
    // a move that arrives during its calibration is put back to it, not to
    // the run before.
    const int32_t previous = TrackPosition;
    TrackPosition = position;
    if (!ChangeRun(position)) {
        // Back to where the last run stood, so that moving the track bar to
        // the same place again is another try.
        TrackPosition = previous;
        View.ShowChoice(TSMP_Choice::WorkerCount, TrackPosition);
    }
}

void TSMP_RunController::OperationClick(TSMP_Choice group, int32_t index) {
    if (group == TSMP_Choice::WorkerCount)
        return;
    const int32_t previous = Selected(group);
    if (RunChanging) {
        // The groups are off; a program selected an item: it shows the run's again.
        View.ShowChoice(group, previous);
        return;
    }
    const auto select = [this, group](int32_t item) {
        // The workers see a new selection before the run is changed.
        if (group == TSMP_Choice::Operation)
            Selection.Operation.store(item, std::memory_order_relaxed);
        else if (group == TSMP_Choice::MemorySize)
            Selection.MemorySize.store(item, std::memory_order_relaxed);
        else
            CodeType = item;
    };
    select(index);
    // The two changes are one to the user: busy throughout.
    BeginChange();
    ChangeRun(0);
    if (!ChangeRun(TrackPosition)) {
        // The item clicked is unselected again, so clicking it again is another try.
        select(previous);
        View.ShowChoice(group, previous);
    }
    EndChange();
}

void TSMP_RunController::Timer1Timer() {
    SamplingStep();
    DisplayStep();
}

// Every event handler changes the run through here: a worker that could not
// be made is reported here, and the exception never travels through the
// window's event dispatch. False when the change failed; no worker runs
// then, and the fields show that.
bool TSMP_RunController::ChangeRun(int32_t count) {
    try {
        RunTasks(count);
        return true;
    } catch (const std::exception& error) {
        // Out of memory ends the program here.
        const std::string text = TSMP_Failure::ExceptionBox(error);
        SamplingStep();
        DisplayStep();
        View.ShowFailure(text);
        return false;
    }
}

void TSMP_RunController::RunTasks(int32_t count) {
    if (count == FTaskCount)
        return;
    if (RunChanging)
        return;
    BeginChange();
    RunChanging = true;
    View.EnableControls(false);
    View.StopTimer();

    StopTasks();
    FTaskCount = count;

    std::exception_ptr failure;
    try {
        if (count > 0) {
            StartTask(0);
            View.StartTimer(); // the first tick comes a full period later
            int32_t last = 0;
            if (Calibrate(last)) {
                FBaseCount = last;
                ProgressMax = static_cast<int32_t>(std::min<int64_t>(int64_t{8} * last, INT32_MAX));
                // The bar shows the calibrated rate against its new range at once.
                View.ShowProgress(std::clamp(FTotalCount, 0, ProgressMax), ProgressMax);
                for (int32_t slot = 1; slot < count; ++slot)
                    StartTask(slot);
            } else {
                // Given up for a close request: no run is left behind.
                View.StopTimer();
                StopTasks();
                FTaskCount = 0;
            }
        }
    } catch (...) {
        // A worker that could not be made: stop the ones already running and
        // leave the window usable; the caller reports the failure.
        failure = std::current_exception();
        View.StopTimer();
        StopTasks();
        FTaskCount = 0;
    }
    View.ShowRunCaption(RunCaption(FTaskCount));
    View.EnableControls(true);
    RunChanging = false;
    EndChange();
    if (CloseRequested && !Quitting) {
        CloseRequested = false;
        View.CloseWindow();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TSMP_RunController::BeginChange() {
    if (Changes++ == 0)
        View.ShowBusy(true);
}

void TSMP_RunController::EndChange() {
    if (--Changes == 0)
        View.ShowBusy(false);
}

void TSMP_RunController::StartTask(int32_t slot) {
    FTasks[slot] = NewWorker(Selection, CodeType);
    FTasks[slot]->Resume();
}

void TSMP_RunController::StopTasks() {
    // One worker after another, each fully stopped before the next; the only
    // place where the window's thread waits for a worker.
    for (int32_t slot = 0; slot < MaxTasks; ++slot) {
        if (!FTasks[slot])
            continue;
        FTasks[slot]->Terminate();
        FTasks[slot]->WaitFor();
        delete FTasks[slot];
        FTasks[slot] = nullptr;
    }
}

bool TSMP_RunController::Calibrate(int32_t& last) {
    TSMP_Calibration calibration;
    Calibration = &calibration;
    struct TEnd {
        TSMP_Calibration*& Current;
        ~TEnd() { Current = nullptr; }
    } end{Calibration};
    while (!calibration.Done()) {
        if (CloseRequested || Quitting)
            return false;
        // Sleeps until the next event (at the latest the next timer tick)
        // instead of spinning, so the worker being measured keeps its core.
        if (!View.WaitForEvents()) {
            Quitting = true;
            return false;
        }
    }
    last = calibration.Last();
    return true;
}

void TSMP_RunController::SamplingStep() {
    // Wrapping sums, as 32-bit counters do; the published rates are far below that.
    uint32_t count = 0;
    double bytes = 0.0;
    // One reading per worker: its passes and its bytes are of the same window.
    uint64_t first = 0;
    for (int32_t slot = 0; slot < FTaskCount; ++slot) {
        if (!FTasks[slot])
            continue;
        const uint64_t window = FTasks[slot]->Window.load(std::memory_order_relaxed);
        const int32_t passes = TSMP_Worker::WindowCount(window);
        count += static_cast<uint32_t>(passes);
        bytes += static_cast<double>(int64_t{passes} * FTasks[slot]->BytesPerPass());
        if (slot == 0)
            first = window;
    }
    FTotalCount = static_cast<int32_t>(count);
    FTotalBytes = bytes;
    // A calibration runs one worker, in slot 0.
    if (Calibration && FTasks[0])
        Calibration->Sample(first);
    // A bar shows no more than full; an overflowing total shows full.
    View.ShowProgress(std::clamp(FTotalCount, 0, ProgressMax), ProgressMax);
}

void TSMP_RunController::DisplayStep() {
    if (RunChanging) {
        View.ShowReadings(PleaseWait, PleaseWait);
        return;
    }
    const double percent = FBaseCount > 0 ? FTotalCount * 100.0 / FBaseCount : 0.0;
    const double megabytes = FTotalBytes * (1.0 / 1024) * (1.0 / 1024);
    View.ShowReadings(
        TSMP_Text::IntToStr(FTotalCount) + " = " +
            TSMP_Text::FloatToStrF(percent, TSMP_Text::ffFixed, 3, 0, Separators) + "%",
        TSMP_Text::FloatToStrF(FTotalBytes, TSMP_Text::ffNumber, 12, 0, Separators) + " = " +
            TSMP_Text::FloatToStrF(megabytes, TSMP_Text::ffNumber, 12, 1, Separators) + " MB/S");
}
