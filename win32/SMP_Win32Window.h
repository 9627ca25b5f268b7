// The test window on Windows' own controls: a dialog-like top-level window
// made from the form (core/SMP_Form.h), laid out at 96 dpi and scaled to the
// dpi of its monitor, the controller's view. Its behaviour is the
// controller's (core/SMP_RunController.h); this class only shows it and
// hands it the window's events.
#pragma once

#include "SMP_ControlIds.h"
#include "SMP_FocusRule.h"
#include "SMP_Form.h"
#include "SMP_RunController.h"
#include "SMP_View.h"
#include "SMP_Win32Application.h"
#include "SMP_Win32Gdi.h"

#include <windows.h>

#include <exception>
#include <string>

// The window's HWND is this object's alone: it is destroyed here (in the
// destructor, or in the constructor when that fails) before any member its
// window procedure reaches, and no message reaches this object after that.
class TSMP_Win32Window : public TSMP_View {
public:
    // The run's workers come from `newWorker` (the program's by default).
    explicit TSMP_Win32Window(HINSTANCE instance, TSMP_WorkerFactory newWorker = SMP_ProgramWorker);
    ~TSMP_Win32Window() override;
    TSMP_Win32Window(const TSMP_Win32Window&) = delete;
    TSMP_Win32Window& operator=(const TSMP_Win32Window&) = delete;

    // The first run begun, then the message loop until the window is closed;
    // the window is centred and shown once that run stands (Reveal). The
    // process's exit status.
    int Run();

    // TSMP_View
    void StartTimer() override;
    void StopTimer() override;
    void Reveal() override;
    void ShowBusy(bool busy) override;
    void EnableControls(bool enabled) override;
    void ShowRunCaption(const std::string& caption) override;
    void ShowReadings(const std::string& edit1, const std::string& edit2) override;
    void ShowProgress(int32_t position, int32_t maximum) override;
    void ShowChoice(TSMP_Choice choice, int32_t index) override;
    void ShowFailure(const std::string& message) override;

    // The exception box for a failure that has no window (any more) to own it.
    static void ShowException(HWND owner, const std::string& message);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs one of the controller's handlers: no exception leaves the window
    // procedure.
    template <typename F> void Guarded(F&& handler);
    void Failed(const std::exception& error) noexcept;
    // The window destroyed, if there is one, its procedure no longer
    // reaching this object.
    void Destroy() noexcept;

    // The controls, made and laid out from the form.
    void CreateControls();
    HWND Control(int id) const { return GetDlgItem(Window, id); }
    HWND Control(TSMP_ControlId id) const;
    int Scale(int value) const { return TSMP_Gdi::Scale(value, CurrentDpi); }
    // The window's font and layout for a dpi (96 = 100 %), at the rectangle
    // Windows suggests for it when it has moved to a monitor of that dpi.
    void ApplyDpi(UINT dpi, const RECT* suggested = nullptr);
    void LayOut(const RECT* suggested);
    // The window's size with its client area at the form's size at `dpi`.
    static SIZE FrameSize(UINT dpi);
    void MakeCloseGlyph();
    void Centre();
    void ReadSeparators();

    void Command(int id, int code);
    // A move of the track bar, handed to the controller once the track bar
    // has finished its notification and drawn its thumb at the new place.
    void TrackBarMoved();
    void TrackBarChange();
    void MoveTabStop(TSMP_Choice group);
    bool InDisabledControl(HWND focus) const;

    HINSTANCE Instance;
    TSMP_Win32Application Application;
    HWND Window = nullptr;
    TSMP_Font Font;
    TSMP_Icon CloseGlyph;
    UINT CurrentDpi = 96;
    // Timer1 wanted on by the controller (it is off under a box).
    bool TimerOn = false;
    // On screen, the first run calibrated.
    bool Shown = false;
    // Set while the window puts a choice back itself: its own notifications
    // are not the user's.
    bool Restoring = false;
    // A track bar move posted and not handled yet.
    bool TrackChangePosted = false;
    // The track bar position last handed to the controller or put back.
    int32_t LastTrackPosition = TSMP_Form::InitialPosition;
    int32_t ProgressMaximum = -1;
    // The keyboard focus through a run change: the rule, and this window's
    // controls under it.
    struct TFocusControls {
        TSMP_Win32Window& Window;
        static HWND Focused() { return GetFocus(); }
        HWND OwnFocused() const;
        bool GoesOff(HWND focus) const { return Window.InDisabledControl(focus); }
        void HoldFocus() const { SetFocus(Window.Window); }
        HWND ReturnTo(HWND focus) const;
        static bool Exists(HWND control) { return IsWindow(control); }
        static void GiveFocus(HWND control) { SetFocus(control); }
    } FocusControls{*this};
    TSMP_FocusRule<HWND> Focus;
    // The focus while the window is inactive, given back when it is activated.
    HWND FocusWhileInactive = nullptr;
    // Edit1 and Edit2, each with a smaller font of the message font's face
    // while its text is wider than the field (none while none is needed).
    struct TField {
        TSMP_ControlId Id;
        TSMP_Font Smaller;
    };
    TField Fields[2] = {{TSMP_ControlId::Edit1, {}}, {TSMP_ControlId::Edit2, {}}};
    void ShowField(TField& field, const std::wstring& text);
    void FitField(TField& field, const std::wstring& text);

    TSMP_RunController Controller;
};
