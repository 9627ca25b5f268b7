// What the user does to the test window and what the window must then show,
// as one table that every window's test runs: the Qt window's and the Win32
// window's. Plain data, no toolkit in it: each driver maps an action to its
// own input events (a key press, a wheel notch, a click at an item) and reads
// back what its window shows.
//
// The rows run in order against one window, fast workers allowed: each row
// starts where the previous one left the window (a new window, as first
// shown, after a row that closed it). A row with a StartPosition
// first has the track bar brought there by a run change of the driver's own
// (none when it stands there already), and the action then goes to Target
// with the keyboard focus on it. Every row is checked against the whole of
// Expected: the track bar, GroupBox2's caption, the three selections, the
// focus, whether the action made a run change, and whether the window is
// still open.
//
// Where the toolkits' own conventions differ on purpose, a row gives each
// platform its own run (Qt, Win32) and Why says what each convention is;
// every other row has one Run that every window must show.
#pragma once

#include "SMP_Form.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TSMP_ParityPlatform { Qt, Win32 };

enum class TSMP_ParityAction {
    // Nothing: the window as first shown, its first run standing (RunChange
    // speaks of changes after that run). The captions and items are the
    // form's (GroupBox2's is the run's); Tab from the focused control visits
    // TSMP_Parity::TabOrder, Shift+Tab the same the other way round.
    Shown,
    // A key pressed and released on Target.
    KeyEnter,
    KeyEscape,
    KeyEnd,
    KeyHome,
    KeyLeft,
    KeyRight,
    KeyPageUp,
    KeyPageDown,
    KeyUp,
    KeyDown,
    // One notch of the mouse wheel over Target (120 units, the pointer over
    // the control's centre): turned away from the user, and towards.
    WheelAway,
    WheelToward,
    // The left button pressed on Target's thumb (the track bar), the pointer
    // moved in steps to the right end of the channel (to the left end),
    // every step a run change would have answered, and the button released
    // there.
    DragToRight,
    DragToLeft,
    // The pointer moved with no button held from one end of Target's channel
    // to the other and back to its middle: what a track bar still in its
    // drag would follow.
    PointerOver,
    // A left click on Target's channel (the track bar), halfway between the
    // thumb and the channel's right end (ClickChannelLeft: its left end), in
    // a real pointer's order: the press, whatever it starts (a control it
    // turns off stays off), then the release, to the control as it is then;
    // then nothing more for as long as the toolkit's repeat of a held press
    // would take to start and step.
    ClickChannel,
    ClickChannelLeft,
    // The left button pressed on Target's channel at its right end, held
    // until the thumb stands under the pointer (nothing else has happened
    // then), and released.
    HoldChannel,
    // A click of the middle button on Target's channel at its right end, in
    // the same order as ClickChannel.
    MiddleClickChannel,
    // A left click on item Item of the radio group Target.
    ClickItem,
    // Text typed over what Target shows, once a timer tick has shown the
    // rate there; the next tick comes afterwards.
    TypeText,
    // Right pressed on Target (the track bar), which starts a run change, and
    // a close request (the close box) at the first tick of its calibration.
    CloseDuringCalibration,
};
// A row after one that closed the window runs on a new window, as first
// shown (its first run standing, the focus on Edit1).

// The track bar and the run it stands for.
struct TSMP_ParityRun {
    int32_t Position = 0;
    const char* RunCaption = ""; // GroupBox2's caption
    // A platform's own run (a row whose Why is set) that the action leaves
    // as it was, where the row's RunChange says that the other's changes.
    bool Unchanged = false;
};

struct TSMP_ParitySelection {
    int32_t Operation = 0, MemorySize = 0, CodeType = 0;
};

struct TSMP_ParityExpected {
    // On every platform; unused in a row whose Why is set.
    TSMP_ParityRun Run{};
    // Each platform's own, in a row whose Why is set.
    TSMP_ParityRun Qt{}, Win32{};
    const char* Why = "";
    TSMP_ParitySelection Selected{};
    // The control with the keyboard focus (a radio group: its selected item).
    TSMP_ControlId Focus = TSMP_ControlId::Window;
    // Whether the action stopped the workers and calibrated again.
    bool RunChange = false;
    // Text typed into Edit2 is gone at the next tick, replaced by the rate.
    bool TypedTextReplaced = false;
    // False once the window has closed itself; nothing else is checked then
    // but that no worker runs.
    bool Open = true;
};

struct TSMP_ParityRow {
    const char* Name;
    TSMP_ParityAction Action;
    TSMP_ControlId Target;
    int32_t Item = -1;     // ClickItem: the item clicked
    const char* Text = ""; // TypeText: the text typed
    int32_t StartPosition = 0;
    TSMP_ParityExpected Expected{};

    constexpr bool Differs() const { return !std::string_view(Expected.Why).empty(); }
    // Whether the action makes a run change on a platform.
    constexpr bool ChangesOn(TSMP_ParityPlatform platform) const {
        return Expected.RunChange && !RunOn(platform).Unchanged;
    }
    // The run this row expects on a platform.
    constexpr const TSMP_ParityRun& RunOn(TSMP_ParityPlatform platform) const {
        if (!Differs())
            return Expected.Run;
        return platform == TSMP_ParityPlatform::Qt ? Expected.Qt : Expected.Win32;
    }
};

struct TSMP_Parity {
    using C = TSMP_ControlId;
    using A = TSMP_ParityAction;

    // Where Tab takes the focus from Edit1 on, round to Edit1 again; a radio
    // group stands for its selected item. Shift+Tab goes the other way.
    static constexpr TSMP_ControlId TabOrder[] = {
        C::Edit1, C::CloseButton, C::TrackBar1, C::Operation, C::MemorySize, C::Edit2, C::CodeType};

    static constexpr TSMP_ParitySelection Initial{
        TSMP_Form::InitialOperation, TSMP_Form::InitialMemorySize, TSMP_Form::InitialCodeType};
    static constexpr TSMP_ParitySelection AfterClicks{1, 0, 1};

    static constexpr const char* PageKeys =
        "Qt's QSlider: Page Up adds a page step, towards Max (right), Page Down takes one off. "
        "The Win32 trackbar: VK_PRIOR is TB_PAGEUP and VK_NEXT TB_PAGEDOWN, and on a horizontal "
        "bar up is towards Min (left).";
    static constexpr const char* ArrowKeys =
        "Qt's QSlider: Up adds a single step, towards Max (right), Down takes one off. The Win32 "
        "trackbar: VK_UP is TB_LINEUP like VK_LEFT, towards Min, and VK_DOWN TB_LINEDOWN like "
        "VK_RIGHT.";
    static constexpr const char* Wheel =
        "Qt's QSlider: a notch away from the user moves the desktop's wheel scroll lines of "
        "single steps towards Max, but never more than a page step (1 here); towards the user "
        "the other way. The Win32 trackbar: a notch away is TB_LINEUP, towards Min, and towards "
        "the user TB_LINEDOWN (from these starting places stopped at Min and Max whatever the "
        "scroll lines).";

    static constexpr const char* MiddleButton =
        "Qt's QSlider: the middle button sets the slider where it is pressed "
        "(SH_Slider_AbsoluteSetButtons), a jump that changes the run at once. The Win32 "
        "trackbar takes the left button only; the middle button moves nothing.";

    static constexpr TSMP_ParityRow Rows[] = {
        {.Name = "first shown",
         .Action = A::Shown,
         .Target = C::Edit1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::Edit1}},

        // Enter and Esc press nothing: the Close button is neither the
        // default nor the cancel button (Enter presses it only while it has
        // the focus, below).
        {.Name = "Enter in Edit1",
         .Action = A::KeyEnter,
         .Target = C::Edit1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::Edit1}},
        {.Name = "Esc in Edit1",
         .Action = A::KeyEscape,
         .Target = C::Edit1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::Edit1}},
        {.Name = "Enter in Edit2",
         .Action = A::KeyEnter,
         .Target = C::Edit2,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::Edit2}},
        {.Name = "Esc in Edit2",
         .Action = A::KeyEscape,
         .Target = C::Edit2,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::Edit2}},
        {.Name = "Enter on TrackBar1",
         .Action = A::KeyEnter,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},
        {.Name = "Esc on TrackBar1",
         .Action = A::KeyEscape,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},

        // The track bar's keys. A key that leaves the position where it is
        // makes no run change.
        {.Name = "End on TrackBar1",
         .Action = A::KeyEnd,
         .Target = C::TrackBar1,
         .Expected = {.Run = {8, "Run 8 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "End on TrackBar1 at Max",
         .Action = A::KeyEnd,
         .Target = C::TrackBar1,
         .Expected = {.Run = {8, "Run 8 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},
        {.Name = "Home on TrackBar1",
         .Action = A::KeyHome,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Home on TrackBar1 at Min",
         .Action = A::KeyHome,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},
        {.Name = "Left on TrackBar1 at Min",
         .Action = A::KeyLeft,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},
        {.Name = "Right on TrackBar1",
         .Action = A::KeyRight,
         .Target = C::TrackBar1,
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Left on TrackBar1",
         .Action = A::KeyLeft,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Page Up on TrackBar1",
         .Action = A::KeyPageUp,
         .Target = C::TrackBar1,
         .StartPosition = 4,
         .Expected = {.Qt = {5, "Run 5 Task(s)"},
                      .Win32 = {3, "Run 3 Task(s)"},
                      .Why = PageKeys,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Page Down on TrackBar1",
         .Action = A::KeyPageDown,
         .Target = C::TrackBar1,
         .StartPosition = 4,
         .Expected = {.Qt = {3, "Run 3 Task(s)"},
                      .Win32 = {5, "Run 5 Task(s)"},
                      .Why = PageKeys,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Up on TrackBar1",
         .Action = A::KeyUp,
         .Target = C::TrackBar1,
         .StartPosition = 4,
         .Expected = {.Qt = {5, "Run 5 Task(s)"},
                      .Win32 = {3, "Run 3 Task(s)"},
                      .Why = ArrowKeys,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "Down on TrackBar1",
         .Action = A::KeyDown,
         .Target = C::TrackBar1,
         .StartPosition = 4,
         .Expected = {.Qt = {3, "Run 3 Task(s)"},
                      .Win32 = {5, "Run 5 Task(s)"},
                      .Why = ArrowKeys,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "wheel away on TrackBar1",
         .Action = A::WheelAway,
         .Target = C::TrackBar1,
         .StartPosition = 2,
         .Expected = {.Qt = {3, "Run 3 Task(s)"},
                      .Win32 = {1, "Run 1 Task(s)"},
                      .Why = Wheel,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "wheel toward on TrackBar1",
         .Action = A::WheelToward,
         .Target = C::TrackBar1,
         .StartPosition = 7,
         .Expected = {.Qt = {6, "Run 6 Task(s)"},
                      .Win32 = {8, "Run 8 Task(s)"},
                      .Why = Wheel,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},

        // A drag is one run change, at the place the thumb was let go; before
        // that the thumb follows the pointer and nothing else happens. Once
        // let go, the thumb no longer follows the pointer.
        {.Name = "drag on TrackBar1 from 1 to the right end",
         .Action = A::DragToRight,
         .Target = C::TrackBar1,
         .StartPosition = 1,
         .Expected = {.Run = {8, "Run 8 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "drag on TrackBar1 back to the left end",
         .Action = A::DragToLeft,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "pointer over TrackBar1 after the drag",
         .Action = A::PointerOver,
         .Target = C::TrackBar1,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},
        // A page towards the click: one step, one run change.
        {.Name = "click on TrackBar1's channel",
         .Action = A::ClickChannel,
         .Target = C::TrackBar1,
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "click on TrackBar1's channel left of the thumb",
         .Action = A::ClickChannelLeft,
         .Target = C::TrackBar1,
         .StartPosition = 6,
         .Expected = {.Run = {5, "Run 5 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        // Held, the thumb pages towards the pointer and stops there; the run
        // changes once, at the release, as at the end of a drag.
        {.Name = "press held on TrackBar1's channel",
         .Action = A::HoldChannel,
         .Target = C::TrackBar1,
         .StartPosition = 1,
         .Expected = {.Run = {8, "Run 8 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        {.Name = "middle click on TrackBar1's channel",
         .Action = A::MiddleClickChannel,
         .Target = C::TrackBar1,
         .StartPosition = 1,
         .Expected = {.Qt = {8, "Run 8 Task(s)"},
                      .Win32 = {1, "Run 1 Task(s)", true},
                      .Why = MiddleButton,
                      .Selected = Initial,
                      .Focus = C::TrackBar1,
                      .RunChange = true}},
        // The press of the jump ended with its release, which came while
        // the track bar was off: the thumb does not follow the pointer.
        {.Name = "pointer over TrackBar1 after the middle click",
         .Action = A::PointerOver,
         .Target = C::TrackBar1,
         .StartPosition = 8,
         .Expected = {.Run = {8, "Run 8 Task(s)"}, .Selected = Initial, .Focus = C::TrackBar1}},

        // The radio groups: the selected item clicked does nothing; another
        // item moves the selection and the run calibrates again.
        {.Name = "click on Operation's selected item",
         .Action = A::ClickItem,
         .Target = C::Operation,
         .Item = 0,
         .StartPosition = 2,
         .Expected = {.Run = {2, "Run 2 Task(s)"}, .Selected = Initial, .Focus = C::Operation}},
        {.Name = "click on MemorySize's selected item",
         .Action = A::ClickItem,
         .Target = C::MemorySize,
         .Item = 3,
         .Expected = {.Run = {2, "Run 2 Task(s)"}, .Selected = Initial, .Focus = C::MemorySize}},
        {.Name = "click on CodeType's selected item",
         .Action = A::ClickItem,
         .Target = C::CodeType,
         .Item = 0,
         .Expected = {.Run = {2, "Run 2 Task(s)"}, .Selected = Initial, .Focus = C::CodeType}},
        // Typed while the Sine Calculation runs, whose bytes per second stay
        // "0 = 0.0 MB/S" from tick to tick: the typed text goes all the same.
        {.Name = "text typed into Edit2",
         .Action = A::TypeText,
         .Target = C::Edit2,
         .Text = "typed 123",
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = Initial,
                      .Focus = C::Edit2,
                      .TypedTextReplaced = true}},
        {.Name = "click on Operation's Memory Read",
         .Action = A::ClickItem,
         .Target = C::Operation,
         .Item = 1,
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = {1, 3, 0},
                      .Focus = C::Operation,
                      .RunChange = true}},
        {.Name = "click on MemorySize's 128K",
         .Action = A::ClickItem,
         .Target = C::MemorySize,
         .Item = 0,
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = {1, 0, 0},
                      .Focus = C::MemorySize,
                      .RunChange = true}},
        {.Name = "click on CodeType's C++",
         .Action = A::ClickItem,
         .Target = C::CodeType,
         .Item = 1,
         .Expected = {.Run = {2, "Run 2 Task(s)"},
                      .Selected = AfterClicks,
                      .Focus = C::CodeType,
                      .RunChange = true}},

        // The close stops the calibration and its worker, and the window
        // closes at once.
        {.Name = "close during a calibration",
         .Action = A::CloseDuringCalibration,
         .Target = C::TrackBar1,
         .Expected = {.Selected = AfterClicks, .RunChange = true, .Open = false}},

        // On a new window: the Close button with the focus is the active
        // one, and Enter presses it; Esc does not.
        {.Name = "Esc on the Close button",
         .Action = A::KeyEscape,
         .Target = C::CloseButton,
         .Expected = {.Run = {1, "Run 1 Task(s)"}, .Selected = Initial, .Focus = C::CloseButton}},
        {.Name = "Enter on the Close button",
         .Action = A::KeyEnter,
         .Target = C::CloseButton,
         .Expected = {.Selected = Initial, .Open = false}},
    };
    static constexpr size_t RowCount = sizeof Rows / sizeof Rows[0];
};

// A row that leaves the platforms at different places is followed by one that
// brings them to the same place again.
static_assert([] {
    for (size_t i = 0; i + 1 < TSMP_Parity::RowCount; ++i)
        if (TSMP_Parity::Rows[i].Differs() && TSMP_Parity::Rows[i + 1].StartPosition == 0)
            return false;
    return true;
}());
