// The test window on Windows' own controls: a dialog-like top-level window
// laid out at 96 dpi and scaled to the dpi of its monitor, the controller's
// view. Its behaviour is the controller's (core/SMP_RunController.h); this class only
// shows it and hands it the window's events.
#pragma once

#include "SMP_ControlIds.h"
#include "SMP_RunController.h"
#include "SMP_View.h"

#include <windows.h>

#include <string>

class TSMP_Win32Window : public TSMP_View {
public:
    explicit TSMP_Win32Window(HINSTANCE instance);
    ~TSMP_Win32Window() override;
    TSMP_Win32Window(const TSMP_Win32Window&) = delete;
    TSMP_Win32Window& operator=(const TSMP_Win32Window&) = delete;

    // The first run with its calibration, then the window centred and shown
    // and its message loop until it is closed. The process's exit status.
    int Run();

    // TSMP_View
    void StartTimer() override;
    void StopTimer() override;
    bool WaitForEvents() override;
    void ShowBusy(bool busy) override;
    void EnableControls(bool enabled) override;
    void ShowRunCaption(const std::string& caption) override;
    void ShowReadings(const std::string& edit1, const std::string& edit2) override;
    void ShowProgress(int32_t position, int32_t maximum) override;
    void ShowChoice(TSMP_Choice choice, int32_t index) override;
    void ShowFailure(const std::string& message) override;
    void CloseWindow() override;

    // The exception box for a failure that has no window (any more) to own it.
    static void ShowException(HWND owner, const std::string& message);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs one of the controller's handlers: no exception leaves the window
    // procedure.
    template <typename F> void Guarded(F&& handler);

    void CreateControls();
    HWND Control(int id) const { return GetDlgItem(Window, id); }
    // The window's dpi (96 = 100 %), its font for that dpi and the layout of
    // every control at it.
    UINT Dpi() const;
    int Scale(int value) const { return MulDiv(value, static_cast<int>(CurrentDpi), 96); }
    void ApplyDpi(UINT dpi);
    void LayOut();
    void MakeCloseGlyph();
    void Centre();
    void ReadSeparators();

    void Command(int id, int code);
    void TrackBarScroll(int code);
    // The radio group an item belongs to and its index there; false for any
    // other control.
    static bool RadioItem(int id, TSMP_Choice& group, int32_t& index);
    static int FirstItem(TSMP_Choice group);
    void MoveTabStop(TSMP_Choice group);
    bool InDisabledControl(HWND focus) const;

    HINSTANCE Instance;
    HWND Owner = nullptr;
    HWND Window = nullptr;
    HFONT Font = nullptr;
    HICON CloseGlyph = nullptr;
    UINT CurrentDpi = 96;
    // Hidden while the application's window is minimised.
    bool HiddenWithOwner = false;
    // Set while the window puts a choice back itself: its own notifications
    // are not the user's.
    bool Restoring = false;
    // The track bar position last handed to the controller or put back.
    int32_t LastTrackPosition = TSMP_RunController::InitialPosition;
    int32_t ProgressMaximum = -1;
    // The keyboard focus during a run change (see ShowBusy).
    HWND FocusBeforeChange = nullptr;
    HWND FocusAfterDisabling = nullptr;
    // The focus while the window is inactive, given back when it is activated.
    HWND FocusWhileInactive = nullptr;
    // Edit1 and Edit2: their texts, and a smaller font of the message font's
    // face while a text is wider than the field (null while none is needed).
    struct TField {
        int Id;
        std::wstring Text;
        HFONT Smaller = nullptr;
    };
    TField Fields[2] = {{IDC_EDIT1, {}}, {IDC_EDIT2, {}}};
    void ShowField(TField& field, std::wstring text);
    void FitField(TField& field);

    TSMP_RunController Controller;
};
