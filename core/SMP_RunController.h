// The run controller: the test window's behaviour, whatever window shows it.
// It answers the window's events, stops, starts and calibrates the workers,
// samples their rates on every tick and turns them into the two texts. It
// runs on the window's thread only.
#pragma once

#include "SMP_Calibration.h"
#include "SMP_Form.h"
#include "SMP_Selection.h"
#include "SMP_Text.h"
#include "SMP_View.h"
#include "SMP_Worker.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

class TSMP_RunController {
public:
    // Shows the run on `view`, whose lifetime it shares; the run's workers
    // come from `newWorker`.
    explicit TSMP_RunController(TSMP_View& view, TSMP_WorkerFactory newWorker = SMP_ProgramWorker);
    // Stops every worker still running.
    ~TSMP_RunController();
    TSMP_RunController(const TSMP_RunController&) = delete;
    TSMP_RunController& operator=(const TSMP_RunController&) = delete;

    // What both fields show while a run change is under way.
    static constexpr const char* PleaseWait = "Please wait...";

    // Event handlers. None of them waits for an event: a run change stops
    // the run and starts its first worker at once, and the timer's ticks
    // carry its calibration to the end, when the other workers start and the
    // controls come back on (the states and events: docs/architecture.md).
    //
    // FormShow starts the first run; the window appears (Reveal) once it
    // stands. FormClose stops every worker, a calibration under way
    // included, and answers that the window may close: always true.
    void FormShow();
    bool FormClose();
    void TrackBar1Change(int32_t position);
    // A click on an item of one of the radio groups that was not selected;
    // the workers read the new selection before the run changes.
    void OperationClick(TSMP_Choice group, int32_t index);
    // Samples the workers and shows their rates; during a calibration, feeds
    // it and, once it is done, ends the run change.
    void Timer1Timer();

    // The separators of the numbers shown, from the user's regional settings.
    void SetSeparators(const TSMP_Separators& separators) { FCurrentSeparators = separators; }
    const TSMP_Separators& CurrentSeparators() const { return FCurrentSeparators; }

    // GroupBox2's caption for a number of tasks.
    static std::string RunCaption(int32_t taskCount);

    // Run state, read-only outside the controller.
    int32_t TaskCount() const { return FTaskCount; }
    // The worker in a slot, null for a slot without one.
    const TSMP_Worker* Task(int32_t slot) const { return FTasks[slot].get(); }
    int32_t TotalCount() const { return FTotalCount; }
    int32_t BaseCount() const { return FBaseCount; }
    double TotalBytes() const { return FTotalBytes; }

    // The choices as the controller holds them.
    int32_t Position() const { return FPosition; }
    int32_t Selected(TSMP_Choice group) const;
    // Whether a run change is in progress (the window's TrackBar1 is off):
    // from the event that begins it to the tick that ends its calibration.
    bool Changing() const { return FChanging; }
    int32_t ProgressMaximum() const { return FProgressMaximum; }

private:
    void ChangeRun(int32_t count, bool endsChange = true);
    void RunTasks(int32_t count, bool endsChange);
    void EndCalibration();
    void EndRun();
    void EndWithNoRun();
    void Fail(const std::exception& error);
    void Choose(TSMP_Choice group, int32_t index);
    void StartTask(int32_t slot);
    void StopTasks();
    void SamplingStep();
    void DisplayStep();
    void BeginChange();
    void EndChange(bool reveal);

    // Run state.
    int32_t FTaskCount = 0;
    std::unique_ptr<TSMP_Worker> FTasks[TSMP_Workload::MaxWorkers];
    int32_t FTotalCount = 0;
    int32_t FBaseCount = 0;
    double FTotalBytes = 0.0;

    TSMP_View& View;
    const TSMP_WorkerFactory NewWorker;
    TSMP_Separators FCurrentSeparators;
    // The Operation and MemorySize selections as the workers read them.
    TSMP_Selection Selection;
    int32_t CodeType = TSMP_Form::InitialCodeType;
    // The track bar position of the latest run change that stood, or of the
    // one under way.
    int32_t FPosition = TSMP_Form::InitialPosition;
    int32_t FProgressMaximum = 100;

    // A run change is under way: from its first event to the end of its
    // calibration, or to at once for a stop.
    bool FChanging = false;
    // ShowBusy(true) is on, for one run change or both halves of an option's.
    bool Busy = false;
    // The window has been revealed, at the end of the first run change.
    bool Revealed = false;
    // The choice a failed run change puts back, with the index it had.
    struct TUndo {
        bool Set = false;
        TSMP_Choice Choice = TSMP_Choice::WorkerCount;
        int32_t Index = 0;
    } Undo;
    // The calibration of the run change under way, fed by every tick's
    // sampling step while FChanging.
    TSMP_Calibration Calibration;
};
