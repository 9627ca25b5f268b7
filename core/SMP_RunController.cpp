#include "SMP_RunController.h"

#include "SMP_Failure.h"

#include <algorithm>
#include <exception>
#include <utility>

TSMP_RunController::TSMP_RunController(TSMP_View& view, TSMP_WorkerFactory newWorker)
    : View(view), NewWorker(std::move(newWorker)) {}

TSMP_RunController::~TSMP_RunController() {
    // Normally FormClose has stopped every worker already.
    StopTasks();
    FTaskCount = 0;
}

int32_t TSMP_RunController::Selected(TSMP_Choice group) const {
    switch (group) {
    case TSMP_Choice::WorkerCount:
        return FPosition;
    case TSMP_Choice::Operation:
        return Selection.Operation;
    case TSMP_Choice::MemorySize:
        return Selection.MemorySize;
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
    FPosition = TSMP_Form::InitialPosition;
    Undo = {};
    ChangeRun(TSMP_Form::InitialPosition);
}

bool TSMP_RunController::FormClose() {
    if (FChanging) {
        // Closing in the middle of a calibration: it is given up, and no run
        // is left behind.
        EndWithNoRun();
        EndChange(false);
    } else {
        ChangeRun(0);
    }
    View.StopTimer();
    return true;
}

void TSMP_RunController::TrackBar1Change(int32_t position) {
    if (FChanging) {
        // The track bar is off; a program moved it: it shows the run being
        // made again.
        View.ShowChoice(TSMP_Choice::WorkerCount, FPosition);
        return;
    }
    // The position of the run being made from now on, as FormShow has it.
    // A change that fails puts back where the last run stood, so that moving
    // the track bar to the same place again is another try.
    Undo = {true, TSMP_Choice::WorkerCount, FPosition};
    FPosition = position;
    ChangeRun(position);
}

void TSMP_RunController::OperationClick(TSMP_Choice group, int32_t index) {
    if (group == TSMP_Choice::WorkerCount)
        return;
    const int32_t previous = Selected(group);
    if (FChanging) {
        // The groups are off; a program selected an item: it shows the run's again.
        View.ShowChoice(group, previous);
        return;
    }
    // The new run's workers are built from the new selection. A change
    // that fails unselects the item clicked again, so clicking it again is
    // another try.
    Undo = {true, group, previous};
    Choose(group, index);
    // The two changes are one to the user: busy throughout, from the stop
    // to the end of the calibration.
    BeginChange();
    ChangeRun(0, false);
    ChangeRun(FPosition);
}

void TSMP_RunController::Timer1Timer() {
    SamplingStep();
    DisplayStep();
    if (FChanging && Calibration.Done())
        EndCalibration();
}

void TSMP_RunController::Choose(TSMP_Choice group, int32_t index) {
    switch (group) {
    case TSMP_Choice::WorkerCount:
        FPosition = index;
        break;
    case TSMP_Choice::Operation:
        Selection.Operation = index;
        break;
    case TSMP_Choice::MemorySize:
        Selection.MemorySize = index;
        break;
    case TSMP_Choice::CodeType:
        CodeType = index;
        break;
    }
}

// Every event handler changes the run through here: a worker that could not
// be made is reported here, and the exception never travels through the
// window's event dispatch.
void TSMP_RunController::ChangeRun(int32_t count, bool endsChange) {
    try {
        RunTasks(count, endsChange);
    } catch (const std::exception& error) {
        Fail(error);
    }
}

// The first half of a run change, at once: the controls off, the run
// stopped and, for a run, its first worker started alone with the timer,
// whose ticks calibrate it (EndCalibration ends the change). A stop ends
// here, and the change with it unless `endsChange` is false (an option's
// stop, whose start follows).
void TSMP_RunController::RunTasks(int32_t count, bool endsChange) {
    if (count == FTaskCount)
        return;
    if (FChanging)
        return;
    BeginChange();
    FChanging = true;
    View.EnableControls(false);
    View.StopTimer();

    StopTasks();
    FTaskCount = count;
    if (count == 0) {
        EndRun();
        if (endsChange)
            EndChange(true);
        return;
    }
    Calibration = {};
    StartTask(0);
    View.StartTimer(); // the first tick comes a full period later
}

// The second half, at the tick that found the calibration done.
void TSMP_RunController::EndCalibration() {
    try {
        // No base from a worker that published nothing after its warm-up:
        // the bar keeps the range it has before any calibration.
        const int32_t last = Calibration.Last();
        FBaseCount = last;
        FProgressMaximum =
            last > 0 ? static_cast<int32_t>(std::min<int64_t>(int64_t{8} * last, INT32_MAX)) : 100;
        // The bar shows the calibrated rate against its new range at once.
        View.ShowProgress(std::clamp(FTotalCount, 0, FProgressMaximum), FProgressMaximum);
        for (int32_t slot = 1; slot < FTaskCount; ++slot)
            StartTask(slot);
    } catch (const std::exception& error) {
        Fail(error);
        return;
    }
    EndRun();
    EndChange(true);
}

// The last steps of every run change: GroupBox2's caption, the controls on.
void TSMP_RunController::EndRun() {
    View.ShowRunCaption(RunCaption(FTaskCount));
    View.EnableControls(true);
    FChanging = false;
}

// A run change given up or failed: no worker and no timer left.
void TSMP_RunController::EndWithNoRun() {
    View.StopTimer();
    StopTasks();
    FTaskCount = 0;
    EndRun();
}

// A worker that could not be made: the ones already running are stopped, the
// window is left usable with no run, and then the failure is reported. The
// box comes last: its modal loop runs the window's events (a close among
// them), which find the change ended and the choice put back.
void TSMP_RunController::Fail(const std::exception& error) {
    EndWithNoRun();
    // Out of memory ends the program here.
    const std::string text = TSMP_Failure::ExceptionBox(error);
    SamplingStep();
    DisplayStep();
    if (Undo.Set) {
        Choose(Undo.Choice, Undo.Index);
        View.ShowChoice(Undo.Choice, Undo.Index);
    }
    EndChange(true);
    View.ShowFailure(text);
}

void TSMP_RunController::BeginChange() {
    if (!Busy)
        View.ShowBusy(true);
    Busy = true;
}

// The change has ended; the first one reveals the window, unless it ended in
// a close.
void TSMP_RunController::EndChange(bool reveal) {
    Busy = false;
    View.ShowBusy(false);
    if (reveal && !Revealed) {
        Revealed = true;
        View.Reveal();
    }
}

void TSMP_RunController::StartTask(int32_t slot) {
    FTasks[slot] = NewWorker(Selection, CodeType);
    FTasks[slot]->Resume();
}

void TSMP_RunController::StopTasks() {
    // One worker after another, each fully stopped before the next; the only
    // place where the window's thread waits for a worker.
    for (int32_t slot = 0; slot < TSMP_Workload::MaxWorkers; ++slot) {
        if (!FTasks[slot])
            continue;
        FTasks[slot]->Terminate();
        FTasks[slot]->WaitFor();
        FTasks[slot].reset();
    }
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
    if (FChanging && FTasks[0])
        Calibration.Sample(first);
    // A bar shows no more than full; an overflowing total shows full.
    View.ShowProgress(std::clamp(FTotalCount, 0, FProgressMaximum), FProgressMaximum);
}

void TSMP_RunController::DisplayStep() {
    if (FChanging) {
        View.ShowReadings(PleaseWait, PleaseWait);
        return;
    }
    const double percent = FBaseCount > 0 ? FTotalCount * 100.0 / FBaseCount : 0.0;
    const double megabytes = FTotalBytes * (1.0 / 1024) * (1.0 / 1024);
    View.ShowReadings(
        TSMP_Text::IntToStr(FTotalCount) + " = " +
            TSMP_Text::FloatToStrF(percent, TSMP_Text::ffFixed, 3, 0, FCurrentSeparators) + "%",
        TSMP_Text::FloatToStrF(FTotalBytes, TSMP_Text::ffNumber, 12, 0, FCurrentSeparators) +
            " = " +
            TSMP_Text::FloatToStrF(megabytes, TSMP_Text::ffNumber, 12, 1, FCurrentSeparators) +
            " MB/S");
}
