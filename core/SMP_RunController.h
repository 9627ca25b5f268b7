// The run controller: the test window's behaviour, whatever window shows it.
// It answers the window's events, stops, starts and calibrates the workers,
// samples their rates on every tick and turns them into the two texts. It
// runs on the window's thread only.
#pragma once

#include "SMP_Calibration.h"
#include "SMP_Form.h"
#include "SMP_Text.h"
#include "SMP_View.h"
#include "SMP_Worker.h"

#include <cstdint>
#include <functional>
#include <string>

class TSMP_RunController {
public:
    explicit TSMP_RunController(TSMP_View& view);
    // Stops every worker still running.
    ~TSMP_RunController();
    TSMP_RunController(const TSMP_RunController&) = delete;
    TSMP_RunController& operator=(const TSMP_RunController&) = delete;

    static constexpr int32_t MaxTasks = TSMP_Form::MaxWorkers;
    static constexpr int32_t TimerInterval = TSMP_Form::TimerInterval;

    // The window's texts and first choices, as the form has them.
    static constexpr const char* Title = TSMP_Form::Title;
    static constexpr const char* Caption = TSMP_Form::Caption;
    static constexpr const char* PleaseWait = "Please wait...";
    static constexpr auto& OperationItems = TSMP_Form::OperationItems;
    static constexpr auto& MemorySizeItems = TSMP_Form::MemorySizeItems;
    static constexpr auto& CodeTypeItems = TSMP_Form::CodeTypeItems;
    static constexpr int32_t InitialPosition = TSMP_Form::InitialPosition;
    static constexpr int32_t InitialOperation = TSMP_Form::InitialOperation;
    static constexpr int32_t InitialMemorySize = TSMP_Form::InitialMemorySize;
    static constexpr int32_t InitialCodeType = TSMP_Form::InitialCodeType;

    // Event handlers. FormClose answers whether the window may close now: a
    // close requested during a run change is put off until that change has
    // given up its calibration, and CloseWindow() then asks again.
    void FormShow();
    bool FormClose();
    void TrackBar1Change(int32_t position);
    // A click on an item of one of the radio groups that was not selected;
    // the workers read the new selection before the run changes.
    void OperationClick(TSMP_Choice group, int32_t index);
    void Timer1Timer();

    // The separators of the numbers shown, from the user's regional settings.
    void SetSeparators(const TSMP_Separators& separators) { Separators = separators; }
    const TSMP_Separators& CurrentSeparators() const { return Separators; }

    // GroupBox2's caption for a number of tasks.
    static std::string RunCaption(int32_t taskCount);

    // Run state, read-only outside the controller.
    int32_t TaskCount() const { return FTaskCount; }
    TSMP_Worker* const* Tasks() const { return FTasks; }
    int32_t TotalCount() const { return FTotalCount; }
    int32_t BaseCount() const { return FBaseCount; }
    double TotalBytes() const { return FTotalBytes; }

    // The choices as the controller holds them.
    int32_t Position() const { return TrackPosition; }
    int32_t Selected(TSMP_Choice group) const;
    // Whether a run change is in progress (the window's TrackBar1 is off).
    bool Changing() const { return RunChanging; }
    int32_t ProgressMaximum() const { return ProgressMax; }

    // Makes a suspended worker of the selections and a CodeType code
    // (TSMP_Kernels::Of). Replaceable, so a test can run workers of its own.
    std::function<TSMP_Worker*(const TSMP_Selection& selection, int32_t codeType)> NewWorker;

private:
    bool ChangeRun(int32_t count);
    void RunTasks(int32_t count);
    bool Calibrate(int32_t& last);
    void StartTask(int32_t slot);
    void StopTasks();
    void SamplingStep();
    void DisplayStep();
    void BeginChange();
    void EndChange();

    // A test sets up a run state of its own through this.
    friend struct TSMP_RunControllerProbe;

    // Run state.
    int32_t FTaskCount = 0;
    TSMP_Worker* FTasks[MaxTasks] = {};
    int32_t FTotalCount = 0;
    int32_t FBaseCount = 0;
    double FTotalBytes = 0.0;

    TSMP_View& View;
    TSMP_Separators Separators;
    // The Operation and MemorySize selections as the workers read them.
    TSMP_Selection Selection;
    int32_t CodeType = InitialCodeType;
    // The track bar position of the latest run change that stood, or of the
    // one under way.
    int32_t TrackPosition = InitialPosition;
    int32_t ProgressMax = 100;

    int Changes = 0;
    bool RunChanging = false;
    bool CloseRequested = false;
    bool Quitting = false;
    // The calibration under way, fed by every tick's sampling step; null outside one.
    TSMP_Calibration* Calibration = nullptr;
};
