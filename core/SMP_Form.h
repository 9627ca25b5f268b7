// The test window, described once: every control with its kind, parent, place
// at 96 dpi, texts, initial state and accessible name, and the window's own
// caption, size and the order its controls go off and on. Both windows (Qt,
// Win32) make their controls by walking this table; the tests and the
// screenshot script take their positions from it too. Plain data: what a
// toolkit makes of a kind (styles, fonts, focus rules) is the window's own.
#pragma once

#include "SMP_AppInfo.h"
#include "SMP_Workload.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

// The window's controls, in creation order, which is also their tab order
// within each parent.
enum class TSMP_ControlId {
    GroupBox1,
    ProgressBar1,
    Edit1,
    CloseButton,
    GroupBox2,
    TrackBar1,
    Operation,
    MemorySize,
    GroupBox3,
    Edit2,
    CodeType,
    Timer1,
    Window, // the window itself, as a parent
};

enum class TSMP_ControlKind {
    GroupBox,
    ProgressBar,
    Edit,
    CloseButton,
    TrackBar,
    RadioGroup,
    Timer
};

// A rectangle at 96 dpi, relative to the parent's client area.
struct TSMP_Rect {
    int32_t Left, Top, Width, Height;
    int32_t Right() const { return Left + Width; }
    int32_t Bottom() const { return Top + Height; }
};

struct TSMP_ControlSpec {
    TSMP_ControlId Id;
    const char* Name; // the control's name, as the layout table has it
    TSMP_ControlKind Kind;
    TSMP_ControlId Parent;
    TSMP_Rect Rect;
    // The caption of a group box, a radio group or the button; empty for none.
    const char* Caption = "";
    // A radio group's items, filled column by column.
    const char* const* Items = nullptr;
    int32_t ItemCount = 0;
    int32_t Columns = 0;
    // A radio group's selected item, a track bar's or a progress bar's position.
    int32_t Initial = 0;
    // A track bar's or a progress bar's range.
    int32_t Min = 0, Max = 0;
    bool ReadOnly = false;
    // What assistive technology says of a control whose meaning its group
    // box caption does not tell on its own; empty where the caption does.
    const char* AccessibleName = "";
    const char* AccessibleDescription = "";
    // A timer's interval in ms.
    int32_t Interval = 0;
};

struct TSMP_Form {
    // The window's caption, and the application's title (task bar, message
    // boxes): two different strings.
    static constexpr const char* Caption = "Symmetrical Multi-Processing Test";
    static constexpr const char* Title = SMP_APP_TITLE;
    // The client area at 96 dpi.
    static constexpr int32_t ClientWidth = 370;
    static constexpr int32_t ClientHeight = 353;

    static constexpr const char* OperationItems[] = {"Sine Calculation", "Memory Read",
                                                     "Memory Write",     "Memory Read/Write",
                                                     "Memory Histogram", "Memory Threshold"};
    static constexpr const char* MemorySizeItems[] = {"128K",  "256K",  "512K",
                                                      "1024K", "2048K", "4096K"};
    static constexpr const char* CodeTypeItems[] = {"Assembly", "C++"};

    // The items' indices are the workers' codes (SMP_Workload.h): an
    // operation's, a buffer size's (its item reads the KB count and "K") and
    // a code type's.
    static_assert(std::size(OperationItems) == TSMP_Workload::OperationCount);
    static_assert(std::size(MemorySizeItems) == TSMP_Workload::MemorySizeCount);
    static_assert(std::size(CodeTypeItems) == TSMP_Workload::CodeTypeCount);
    static_assert([] {
        for (int32_t code = 0; code < int32_t(std::size(MemorySizeItems)); ++code) {
            const char* item = MemorySizeItems[code];
            int32_t kb = 0;
            for (; *item >= '0' && *item <= '9'; ++item)
                kb = kb * 10 + (*item - '0');
            if (kb != TSMP_Workload::BufferKB(code) || item[0] != 'K' || item[1] != '\0')
                return false;
        }
        return true;
    }());

    // The choices a window starts with.
    static constexpr int32_t InitialPosition = 1;
    static constexpr int32_t InitialOperation = int32_t(TSMP_Operation::SineCalculation);
    static constexpr int32_t InitialMemorySize = 3; // "1024K"
    static constexpr int32_t InitialCodeType = int32_t(TSMP_CodeType::Assembly);
    static constexpr int32_t TimerInterval = 250;

    using K = TSMP_ControlKind;
    using C = TSMP_ControlId;
    static constexpr TSMP_ControlSpec Controls[] = {
        {.Id = C::GroupBox1,
         .Name = "GroupBox1",
         .Kind = K::GroupBox,
         .Parent = C::Window,
         .Rect = {8, 0, 353, 49},
         .Caption = "Processing Speed"},
        {.Id = C::ProgressBar1,
         .Name = "ProgressBar1",
         .Kind = K::ProgressBar,
         .Parent = C::GroupBox1,
         .Rect = {8, 16, 209, 21},
         .Initial = 100,
         .Min = 0,
         .Max = 100,
         .AccessibleName = "Speed-up",
         .AccessibleDescription = "Speed-up against one worker; full at eight times its rate"},
        {.Id = C::Edit1,
         .Name = "Edit1",
         .Kind = K::Edit,
         .Parent = C::GroupBox1,
         .Rect = {224, 16, 121, 21},
         .ReadOnly = true,
         .AccessibleName = "Passes per second and speed-up",
         .AccessibleDescription =
             "Passes per second of all workers, and their speed-up against one worker in percent"},
        {.Id = C::CloseButton,
         .Name = "CloseButton",
         .Kind = K::CloseButton,
         .Parent = C::Window,
         .Rect = {232, 312, 75, 25},
         .Caption = "&Close"},
        {.Id = C::GroupBox2,
         .Name = "GroupBox2",
         .Kind = K::GroupBox,
         .Parent = C::Window,
         .Rect = {8, 56, 353, 73},
         .Caption = "Run 1 Task"},
        {.Id = C::TrackBar1,
         .Name = "TrackBar1",
         .Kind = K::TrackBar,
         .Parent = C::GroupBox2,
         .Rect = {8, 16, 337, 45},
         .Initial = InitialPosition,
         .Min = 1,
         .Max = TSMP_Workload::MaxWorkers,
         .AccessibleName = "Number of worker threads",
         .AccessibleDescription = "Number of worker threads to run, 1 to 8"},
        {.Id = C::Operation,
         .Name = "Operation",
         .Kind = K::RadioGroup,
         .Parent = C::Window,
         .Rect = {8, 136, 169, 161},
         .Caption = "Operation",
         .Items = OperationItems,
         .ItemCount = 6,
         .Columns = 1,
         .Initial = InitialOperation},
        {.Id = C::MemorySize,
         .Name = "MemorySize",
         .Kind = K::RadioGroup,
         .Parent = C::Window,
         .Rect = {192, 192, 169, 105},
         .Caption = "Memory Size",
         .Items = MemorySizeItems,
         .ItemCount = 6,
         .Columns = 2,
         .Initial = InitialMemorySize},
        {.Id = C::GroupBox3,
         .Name = "GroupBox3",
         .Kind = K::GroupBox,
         .Parent = C::Window,
         .Rect = {192, 136, 169, 49},
         .Caption = "Total Bytes Per Second"},
        {.Id = C::Edit2,
         .Name = "Edit2",
         .Kind = K::Edit,
         .Parent = C::GroupBox3,
         .Rect = {8, 16, 153, 21},
         .AccessibleName = "Bytes per second",
         .AccessibleDescription = "Bytes and megabytes per second of all workers"},
        {.Id = C::CodeType,
         .Name = "CodeType",
         .Kind = K::RadioGroup,
         .Parent = C::Window,
         .Rect = {8, 304, 169, 41},
         .Caption = "Code Type",
         .Items = CodeTypeItems,
         .ItemCount = 2,
         .Columns = 2,
         .Initial = InitialCodeType},
        {.Id = C::Timer1,
         .Name = "Timer1",
         .Kind = K::Timer,
         .Parent = C::Window,
         .Rect = {0, 0, 0, 0},
         .Interval = TimerInterval},
    };
    static constexpr size_t ControlCount = sizeof Controls / sizeof Controls[0];

    // The order in which a run change turns the controls off, and the order
    // in which they come on again when it has ended.
    static constexpr TSMP_ControlId DisableOrder[] = {C::TrackBar1, C::CloseButton, C::CodeType,
                                                      C::Operation, C::MemorySize};
    static constexpr TSMP_ControlId EnableOrder[] = {C::Operation, C::MemorySize, C::CodeType,
                                                     C::TrackBar1, C::CloseButton};

    // The description of a control.
    static constexpr const TSMP_ControlSpec& Of(TSMP_ControlId id) {
        return Controls[static_cast<size_t>(id)];
    }
    // Where item `item` of a radio group goes, at 96 dpi relative to the
    // group box, below a caption `captionHeight` high: the items fill the box
    // column by column. The columns share the box's width less 8 px on the
    // left and 2 on the right, each item 6 px narrower than its column; the
    // rows share the height below the caption less 5 px for the frame's
    // bottom and a gap, the pixels left over split above and below them.
    static constexpr TSMP_Rect ItemRect(TSMP_ControlId group, int32_t item, int32_t captionHeight) {
        const TSMP_ControlSpec& spec = Of(group);
        const int32_t rows = (spec.ItemCount + spec.Columns - 1) / spec.Columns;
        const int32_t columnWidth = (spec.Rect.Width - 10) / spec.Columns;
        const int32_t space = spec.Rect.Height - captionHeight - 5;
        const int32_t rowHeight = space / rows;
        const int32_t top = captionHeight + 1 + (space % rows) / 2;
        return {8 + (item / rows) * columnWidth, top + (item % rows) * rowHeight, columnWidth - 6,
                rowHeight};
    }
    // The same item relative to the window's client area.
    static constexpr TSMP_Rect ItemInWindow(TSMP_ControlId group, int32_t item,
                                            int32_t captionHeight) {
        TSMP_Rect rect = ItemRect(group, item, captionHeight);
        const TSMP_Rect box = InWindow(group);
        rect.Left += box.Left;
        rect.Top += box.Top;
        return rect;
    }
    // A control's rectangle relative to the window's client area.
    static constexpr TSMP_Rect InWindow(TSMP_ControlId id) {
        TSMP_Rect rect = Of(id).Rect;
        for (TSMP_ControlId parent = Of(id).Parent; parent != C::Window;
             parent = Of(parent).Parent) {
            rect.Left += Of(parent).Rect.Left;
            rect.Top += Of(parent).Rect.Top;
        }
        return rect;
    }
};

// The table is indexed by id: each control sits at its own id's place.
static_assert([] {
    for (size_t i = 0; i < TSMP_Form::ControlCount; ++i)
        if (static_cast<size_t>(TSMP_Form::Controls[i].Id) != i)
            return false;
    return true;
}());
static_assert(TSMP_Form::Of(TSMP_ControlId::Operation).ItemCount ==
              std::size(TSMP_Form::OperationItems));
static_assert(TSMP_Form::Of(TSMP_ControlId::MemorySize).ItemCount ==
              std::size(TSMP_Form::MemorySizeItems));
static_assert(TSMP_Form::Of(TSMP_ControlId::CodeType).ItemCount ==
              std::size(TSMP_Form::CodeTypeItems));
