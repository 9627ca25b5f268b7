// What the run controller needs of a window: the few things it tells the
// window to do or show. Each window (Qt, Win32) implements it on its own
// controls; how it lays them out, where the focus goes, what assistive
// technology hears and which fonts it uses are the window's alone.
#pragma once

#include <cstdint>
#include <string>

// The window's four choices: the track bar and the three radio groups.
enum class TSMP_Choice { WorkerCount, Operation, MemorySize, CodeType };

class TSMP_View {
public:
    virtual ~TSMP_View() = default;

    // Timer1: ticks every 250 ms from now on, the first a full period from
    // now; or no more ticks. The ticks are what moves a calibration on: the
    // controller never waits for an event itself.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // The first run stands (or has failed): the window appears now, centred,
    // with the focus on Edit1. Called once, never when the window is closed
    // during its first calibration.
    virtual void Reveal() = 0;

    // A run change begins or has ended (one or two runs, and the
    // calibration's ticks between; calls pair and do not nest).
    virtual void ShowBusy(bool busy) = 0;
    // TrackBar1, CloseButton, CodeType, Operation, MemorySize off in this
    // order; on in the order Operation, MemorySize, CodeType, TrackBar1,
    // CloseButton.
    virtual void EnableControls(bool enabled) = 0;
    // GroupBox2's caption.
    virtual void ShowRunCaption(const std::string& caption) = 0;
    // Edit1 and Edit2 (UTF-8).
    virtual void ShowReadings(const std::string& edit1, const std::string& edit2) = 0;
    // ProgressBar1: position 0 <= position <= maximum.
    virtual void ShowProgress(int32_t position, int32_t maximum) = 0;
    // A choice put back to `index` after a run change that failed, without
    // raising its change or click event.
    virtual void ShowChoice(TSMP_Choice choice, int32_t index) = 0;
    // The exception box, with this text (the "." rule already applied): the
    // controller's last call for the change that failed, which has ended by
    // then (no run, the choice put back, busy off). Its modal loop may bring
    // the window's events, a close among them.
    virtual void ShowFailure(const std::string& message) = 0;
};
