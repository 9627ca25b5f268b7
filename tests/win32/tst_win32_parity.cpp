// The parity table (tests/SMP_ParityTable.h) run against the real
// smptest.exe: each row's action made as the keyboard and the mouse reach the
// window (keys posted to the focused control through the program's message
// loop and its dialog manager, a wheel notch over the track bar, a click at a
// radio item, characters typed into Edit2, the close box), in order on one
// window with the program's own workers, and everything the row expects read
// back from the window's controls. A drag, the pointer over the track bar
// and a click on its channel are made with the X server's own pointer
// (xdotool, the host program given as the argument, which Wine starts as it
// starts any Unix program): Wine's track bar then sees a real press, moves
// and release, which messages posted to it would not make. Every wait is
// bounded; exits non-zero on any failure.
#include "SMP_ParityTable.h"
#include "win_driver.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {
using A = TSMP_ParityAction;
using C = TSMP_ControlId;

// A press held on the track bar repeats its page after Windows' keyboard
// delay, then at its repeat rate: long enough, at the shortest delay and
// slowest rate, for two repeats to have come.
constexpr DWORD RepeatSpan = 650;

HWND ControlOf(HWND window, TSMP_ControlId id) {
    const int control = SMP_ControlIdOf(id);
    return control ? GetDlgItem(window, control) : nullptr;
}

// Item `index` of a radio group.
HWND ItemOf(HWND window, TSMP_ControlId group, int index) {
    return GetDlgItem(window, SMP_ControlIdOf(group) + 1 + index);
}

WPARAM KeyOf(TSMP_ParityAction action) {
    switch (action) {
    case A::KeyEnter:
        return VK_RETURN;
    case A::KeyEscape:
        return VK_ESCAPE;
    case A::KeyEnd:
        return VK_END;
    case A::KeyHome:
        return VK_HOME;
    case A::KeyLeft:
        return VK_LEFT;
    case A::KeyRight:
    case A::CloseDuringCalibration:
        return VK_RIGHT;
    case A::KeyPageUp:
        return VK_PRIOR;
    case A::KeyPageDown:
        return VK_NEXT;
    case A::KeyUp:
        return VK_UP;
    case A::KeyDown:
        return VK_DOWN;
    default:
        return 0;
    }
}

std::string Describe(HWND window, HWND control) {
    if (!control)
        return "(none)";
    if (control == window)
        return "the window";
    return "control " + std::to_string(GetDlgCtrlID(control)) + " \"" + Narrow(Text(control)) +
           "\"";
}

// Whether the system's track bar answers the mouse wheel, tried on one of
// this program's own: Windows' moves a line per notch, Wine's (9.0) leaves
// the wheel to the parent and does not move. Where it does not, the wheel's
// rows cannot be run against the window and are said to be left out.
bool TrackBarTakesWheel() {
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 60, nullptr,
                                        nullptr, nullptr, nullptr);
    const HWND track = CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_HORZ, 0,
                                       0, 200, 40, parent, nullptr, nullptr, nullptr);
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, 1);
    SendMessageW(track, TBM_SETRANGEMAX, FALSE, 8);
    SendMessageW(track, TBM_SETPOS, TRUE, 4);
    SendMessageW(track, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(50, 15));
    const bool moved = SendMessageW(track, TBM_GETPOS, 0, 0) != 4;
    DestroyWindow(parent);
    return moved;
}

// The X server's pointer, moved by xdotool. Each call runs one xdotool
// command line and returns once it has ended: Wine gives no handle to wait
// on for a Unix program, so a shell around it makes a file at the end.
class TPointer {
public:
    explicit TPointer(std::string xdotool) : Xdotool(std::move(xdotool)) {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        Done = std::wstring(folder) + L"smp-pointer-" + std::to_wstring(GetCurrentProcessId());
        // Wine's own export: the Unix name of a Windows path.
        using UnixName = char* (*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (char* name = unixName ? unixName(Done.c_str()) : nullptr) {
            DoneUnix = name;
            HeapFree(GetProcessHeap(), 0, name);
        }
    }
    bool Usable() const { return !Xdotool.empty() && !DoneUnix.empty(); }

    // xdotool with `actions` (its command chain: mousemove X Y, mousedown 1...),
    // X Y in screen coordinates, which are the X screen's in Wine's desktop.
    bool Do(const std::string& actions) {
        if (!Usable())
            return false;
        DeleteFileW(Done.c_str());
        std::string line =
            "/bin/sh -c \"'" + Xdotool + "' " + actions + " && : > '" + DoneUnix + "'\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return false;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        const bool ended = WaitFor(
            [&] { return GetFileAttributesW(Done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30);
        DeleteFileW(Done.c_str());
        return ended;
    }

private:
    std::string Xdotool;
    std::wstring Done;
    std::string DoneUnix;
};

bool Checked(bool condition, const std::string& what) {
    Check(condition, what);
    return condition;
}

// "mousemove X Y" for a point of a control's client area.
std::string PointerTo(HWND control, POINT point) {
    MapWindowPoints(control, nullptr, &point, 1);
    return "mousemove " + std::to_string(point.x) + " " + std::to_string(point.y) + " ";
}

class TDriver {
public:
    TDriver(TProgram& program, HWND window, bool wheel, TPointer& pointer)
        : Wheel(wheel), Pointer(pointer), Program(program), Window(window),
          Thread(GetWindowThreadProcessId(window, nullptr)), Track(ControlOf(window, C::TrackBar1)),
          Edit1(ControlOf(window, C::Edit1)), Edit2(ControlOf(window, C::Edit2)),
          GroupBox2(ControlOf(window, C::GroupBox2)) {}

    // Runs one row and checks what it expects; false once the window is gone.
    bool Run(const TSMP_ParityRow& row) {
        std::printf("-- %s\n", row.Name);
        std::fflush(stdout);
        if ((row.Action == A::WheelAway || row.Action == A::WheelToward) && !Wheel) {
            std::printf("left out: this system's track bar does not answer the wheel\n");
            return true;
        }
        if (row.StartPosition)
            Check(MoveTo(row.StartPosition),
                  "brought to " + std::to_string(row.StartPosition) + " first");
        if (row.Action != A::Shown)
            Check(FocusOn(Focusable(row.Target)),
                  "the focus on " + Describe(Window, Focusable(row.Target)));

        const TSMP_ParityExpected& expected = row.Expected;
        ChangeSeen = false;
        const bool acted = Act(row);
        if (!expected.Open) {
            const long status = Program.ExitStatus(60);
            Check(acted && status == 0,
                  "the window closed itself: exit status " + std::to_string(status));
            return false;
        }
        if (row.ChangesOn(TSMP_ParityPlatform::Win32)) {
            Check(ChangeSeen || WaitForChange(),
                  "a run change, through \"Please wait...\" to Edit1 \"" + Narrow(Text(Edit1)) +
                      "\"");
            // One, and no second after it.
            Check(Sync() && Sync() && IsWindowEnabled(Track) && Text(Edit1) != PleaseWait,
                  "no second run change");
        } else {
            // Whatever the action posted has been handled, and a change it
            // would have started has turned the track bar off by then.
            const bool handled = Sync() && Sync();
            Check(handled && IsWindowEnabled(Track) && Text(Edit1) != PleaseWait, "no run change");
        }

        const TSMP_ParityRun& run = row.RunOn(TSMP_ParityPlatform::Win32);
        const LRESULT position = SendMessageW(Track, TBM_GETPOS, 0, 0);
        Check(position == run.Position && Narrow(Text(GroupBox2)) == run.RunCaption,
              "TrackBar1 at " + std::to_string(static_cast<long long>(position)) +
                  ", GroupBox2 \"" + Narrow(Text(GroupBox2)) + "\"; the table's " +
                  std::to_string(run.Position) + ", \"" + run.RunCaption + "\"" +
                  (row.Differs() ? " (Win32's own)" : ""));

        const std::pair<TSMP_ControlId, int32_t> selections[] = {
            {C::Operation, expected.Selected.Operation},
            {C::MemorySize, expected.Selected.MemorySize},
            {C::CodeType, expected.Selected.CodeType}};
        for (const auto& [group, index] : selections)
            Check(Selected(group) == index, std::string(TSMP_Form::Of(group).Name) + " item " +
                                                std::to_string(Selected(group)) +
                                                " selected, the table's " + std::to_string(index));

        const HWND focus = Focusable(expected.Focus);
        Check(WaitFor([&] { return Focus(Thread) == focus; }, 5),
              "the focus on " + Describe(Window, Focus(Thread)) + ", the table's " +
                  Describe(Window, focus));
        if (row.Action == A::Shown)
            CheckShown();
        return true;
    }

private:
    bool Wheel;
    TPointer& Pointer;
    TProgram& Program;
    HWND Window;
    DWORD Thread;
    HWND Track, Edit1, Edit2, GroupBox2;
    WPARAM Marker = 1000;
    // The action waited for its run change to end itself.
    bool ChangeSeen = false;

    int32_t Selected(TSMP_ControlId group) const {
        for (int item = 0; item < TSMP_Form::Of(group).ItemCount; ++item)
            if (SendMessageW(ItemOf(Window, group, item), BM_GETCHECK, 0, 0) == BST_CHECKED)
                return item;
        return -1;
    }

    // The control that holds the focus for a control of the form: a radio
    // group's selected item, or the control itself.
    HWND Focusable(TSMP_ControlId id) const {
        if (TSMP_Form::Of(id).Kind == TSMP_ControlKind::RadioGroup)
            return ItemOf(Window, id, Selected(id));
        return ControlOf(Window, id);
    }

    // Every message posted to the program so far has been handled: a marker
    // posted after them (Edit1's text limit, which nothing else sets) has.
    bool Sync() {
        const WPARAM marker = ++Marker;
        PostMessageW(Edit1, EM_SETLIMITTEXT, marker, 0);
        return WaitFor(
            [&] {
                DWORD_PTR limit = 0;
                return SendMessageTimeoutW(Edit1, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 5000,
                                           &limit) &&
                       limit == marker;
            },
            30);
    }

    // A run change goes through: "Please wait..." while it calibrates, then
    // the controls on again and Edit1 a run's text.
    bool WaitForChange() {
        bool waited = false;
        return WaitFor(
            [&] {
                const std::wstring text = Text(Edit1);
                waited = waited || text == PleaseWait;
                return waited && IsRunText(text) && IsWindowEnabled(Track);
            },
            90);
    }

    // A run change of the driver's own: the track bar set and its move
    // notified, as its thumb dragged there would.
    bool MoveTo(int32_t position) {
        if (SendMessageW(Track, TBM_GETPOS, 0, 0) == position)
            return true;
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(Track, TBM_SETPOS, TRUE, position, SMTO_NORMAL, 5000, &answer);
        PostMessageW(Window, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(Track));
        return WaitForChange() && SendMessageW(Track, TBM_GETPOS, 0, 0) == position;
    }

    // Tab (Shift+Tab when `back`) from the focused control; true once the
    // focus has moved.
    bool Tab(bool back) {
        const HWND from = Focus(Thread);
        // The dialog manager reads Shift from the program's thread's key
        // state, which this thread shares while attached to it.
        AttachThreadInput(GetCurrentThreadId(), Thread, TRUE);
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE shift = keys[VK_SHIFT];
        keys[VK_SHIFT] = back ? 0x80 : 0;
        SetKeyboardState(keys);
        PostKey(from ? from : Window, VK_TAB);
        const bool moved = Sync() && Focus(Thread) != from;
        keys[VK_SHIFT] = shift;
        SetKeyboardState(keys);
        AttachThreadInput(GetCurrentThreadId(), Thread, FALSE);
        return moved;
    }

    // The focus brought to a control with Tab, as a user does.
    bool FocusOn(HWND control) {
        for (int press = 0; press < 16 && Focus(Thread) != control; ++press)
            Tab(false);
        return Focus(Thread) == control;
    }

    bool Act(const TSMP_ParityRow& row) {
        const HWND target = ControlOf(Window, row.Target);
        switch (row.Action) {
        case A::Shown:
            return true;
        case A::WheelAway:
        case A::WheelToward: {
            RECT rect;
            GetWindowRect(target, &rect);
            const short delta = row.Action == A::WheelAway ? WHEEL_DELTA : -WHEEL_DELTA;
            PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                         MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
            return true;
        }
        case A::DragToRight:
        case A::DragToLeft:
            return Drag(row.Action == A::DragToRight);
        case A::PointerOver: {
            const RECT channel = Channel();
            const LONG y = Thumb().y;
            std::string moves;
            for (const LONG x : {channel.left, (3 * channel.left + channel.right) / 4,
                                 channel.right, (channel.left + channel.right) / 2})
                moves += PointerTo(Track, {x, y});
            return Checked(Pointer.Do(moves) && InputHandled(), "the pointer moved over TrackBar1");
        }
        case A::ClickChannel:
        case A::ClickChannelLeft: {
            const POINT thumb = Thumb();
            const RECT channel = Channel();
            const LONG end = row.Action == A::ClickChannel ? channel.right : channel.left;
            return ClickAt({(thumb.x + end) / 2, thumb.y}, "1", true);
        }
        case A::MiddleClickChannel:
            return ClickAt({Channel().right - 2, Thumb().y}, "2",
                           row.ChangesOn(TSMP_ParityPlatform::Win32));
        case A::HoldChannel: {
            // Held until the thumb stands under the pointer, reached a page
            // at a time with nothing else happening; then let go.
            const POINT at = {Channel().right - 2, Thumb().y};
            const LRESULT before = SendMessageW(Track, TBM_GETPOS, 0, 0);
            if (!Checked(Pointer.Do(PointerTo(Track, at) + "mousedown 1"), "the button pressed"))
                return false;
            const LRESULT end = TSMP_Form::Of(C::TrackBar1).Max;
            const bool paged =
                WaitFor([&] { return SendMessageW(Track, TBM_GETPOS, 0, 0) == end; }, 10) &&
                InputHandled();
            Sleep(RepeatSpan); // held on: the thumb stays under the pointer
            Check(paged && SendMessageW(Track, TBM_GETPOS, 0, 0) == end && IsWindowEnabled(Track) &&
                      Text(Edit1) != PleaseWait &&
                      Narrow(Text(GroupBox2)) == "Run " + std::to_string(before) + " Task(s)",
                  "the thumb paged to " + std::to_string(SendMessageW(Track, TBM_GETPOS, 0, 0)) +
                      " while held, and no run change before the release");
            return Checked(Pointer.Do("mouseup 1"), "the button released");
        }
        case A::ClickItem: {
            const HWND item = ItemOf(Window, row.Target, row.Item);
            RECT rect;
            GetClientRect(item, &rect);
            const LPARAM centre = MAKELPARAM(rect.right / 2, rect.bottom / 2);
            PostMessageW(item, WM_LBUTTONDOWN, MK_LBUTTON, centre);
            PostMessageW(item, WM_LBUTTONUP, 0, centre);
            return true;
        }
        case A::TypeText:
            return TypeText(target, Wide(row.Text));
        case A::CloseDuringCalibration: {
            PostKey(Focus(Thread), KeyOf(row.Action));
            const bool calibrating = WaitFor([&] { return Text(Edit1) == PleaseWait; }, 30);
            Check(calibrating, "Right on TrackBar1: a calibration runs");
            PostMessageW(Window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return calibrating;
        }
        default:
            PostKey(Focus(Thread), KeyOf(row.Action));
            return true;
        }
    }

    // A rectangle the track bar writes (TBM_GETTHUMBRECT, TBM_GETCHANNELRECT),
    // in its client area: the message's RECT lives in the program's memory.
    RECT TrackRect(UINT message) const {
        RECT rect = {};
        DWORD id = 0;
        GetWindowThreadProcessId(Track, &id);
        const HANDLE process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        void* remote =
            process ? VirtualAllocEx(process, nullptr, sizeof rect, MEM_COMMIT, PAGE_READWRITE)
                    : nullptr;
        DWORD_PTR answer = 0;
        if (remote && SendMessageTimeoutW(Track, message, 0, reinterpret_cast<LPARAM>(remote),
                                          SMTO_NORMAL, 5000, &answer))
            ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr);
        if (remote)
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
        return rect;
    }
    // The middle of the track bar's thumb, and its channel.
    POINT Thumb() const {
        const RECT thumb = TrackRect(TBM_GETTHUMBRECT);
        return {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    }
    RECT Channel() const { return TrackRect(TBM_GETCHANNELRECT); }

    // The program has taken every input the X server has given it so far: a
    // repaint of the track bar comes only once no input waits before it;
    // then whatever that input posted has been handled too.
    bool InputHandled() {
        InvalidateRect(Track, nullptr, FALSE);
        return WaitFor([&] { return !GetUpdateRect(Track, nullptr, FALSE); }, 10) && Sync();
    }

    // The left button pressed on the thumb, the pointer moved in steps to an
    // end of the channel: there the thumb stands at that end and nothing
    // else has happened; then the button released.
    bool Drag(bool toRight) {
        const POINT from = Thumb();
        const RECT channel = Channel();
        const LONG to = toRight ? channel.right + 4 : channel.left - 4;
        const LRESULT before = SendMessageW(Track, TBM_GETPOS, 0, 0);
        if (!Checked(channel.right > channel.left && from.x > 0, "the thumb and the channel found"))
            return false;
        std::string press = PointerTo(Track, from) + "mousedown 1 ";
        constexpr int Steps = 12;
        for (int step = 1; step <= Steps; ++step)
            press += PointerTo(Track, {from.x + (to - from.x) * step / Steps, from.y});
        if (!Checked(Pointer.Do(press), "xdotool " + press))
            return false;
        const LRESULT end =
            toRight ? TSMP_Form::Of(C::TrackBar1).Max : TSMP_Form::Of(C::TrackBar1).Min;
        const bool followed =
            WaitFor([&] { return SendMessageW(Track, TBM_GETPOS, 0, 0) == end; }, 10) &&
            InputHandled();
        Check(followed && IsWindowEnabled(Track) && Text(Edit1) != PleaseWait &&
                  Narrow(Text(GroupBox2)) == "Run " + std::to_string(before) + " Task(s)",
              "the thumb at " + std::to_string(SendMessageW(Track, TBM_GETPOS, 0, 0)) +
                  " while dragged, and no run change before the release");
        return Checked(Pointer.Do("mouseup 1"), "the button released");
    }

    // A click at a point of the track bar in a real pointer's order: the
    // press, whatever it starts, then the release, then the time a repeat of
    // the press would take to come, in which nothing more happens. `change`:
    // whether the click makes a run change, which this waits for.
    bool ClickAt(POINT at, const char* button, bool change) {
        const LRESULT before = SendMessageW(Track, TBM_GETPOS, 0, 0);
        if (!Checked(Pointer.Do(PointerTo(Track, at) + "mousedown " + button),
                     "the button pressed"))
            return false;
        // The press taken: the thumb has moved, or a run change has begun.
        WaitFor(
            [&] {
                return SendMessageW(Track, TBM_GETPOS, 0, 0) != before || Text(Edit1) == PleaseWait;
            },
            change ? 10 : 0);
        InputHandled();
        if (!Checked(Pointer.Do(std::string("mouseup ") + button), "the button released"))
            return false;
        if (change) {
            ChangeSeen = Checked(WaitForChange(), "a run change, through \"Please wait...\"");
            if (!ChangeSeen)
                return false;
        }
        const LRESULT after = SendMessageW(Track, TBM_GETPOS, 0, 0);
        Sleep(RepeatSpan);
        return Checked(InputHandled() && SendMessageW(Track, TBM_GETPOS, 0, 0) == after &&
                           IsWindowEnabled(Track) && Text(Edit1) != PleaseWait,
                       "nothing more after the click: TrackBar1 at " +
                           std::to_string(SendMessageW(Track, TBM_GETPOS, 0, 0)));
    }

    // The text typed over the rate the field shows, character by character
    // (typed again should a tick have come in between), then gone at the
    // next tick.
    bool TypeText(HWND field, const std::wstring& text) {
        const auto isRate = [](const std::wstring& shown) {
            return shown.size() > 5 && shown.substr(shown.size() - 5) == L" MB/S";
        };
        const bool shown = WaitFor([&] { return isRate(Text(field)); }, 10);
        bool typed = false;
        for (int attempt = 0; attempt < 5 && shown && !typed; ++attempt) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(field, EM_SETSEL, 0, -1, SMTO_NORMAL, 5000, &answer);
            for (const wchar_t c : text)
                SendMessageTimeoutW(field, WM_CHAR, c, 1, SMTO_NORMAL, 5000, &answer);
            typed = Text(field) == text;
        }
        const ULONGLONG typedAt = GetTickCount64();
        const bool replaced = typed && WaitFor([&] { return isRate(Text(field)); }, 2);
        std::string what = Narrow(text);
        what.append(" typed, replaced by ").append(Narrow(Text(field)));
        what.append(" after ").append(std::to_string(GetTickCount64() - typedAt)).append(" ms");
        Check(typed && replaced, what);
        return replaced;
    }

    // The window as first shown: the form's captions and items, the run's
    // caption in GroupBox2, and Tab and Shift+Tab round the tab order.
    void CheckShown() {
        for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
            const HWND control = ControlOf(Window, spec.Id);
            if (!control)
                continue;
            if (*spec.Caption && spec.Id != C::GroupBox2)
                Check(Narrow(Text(control)) == spec.Caption,
                      std::string(spec.Name) + " reads \"" + Narrow(Text(control)) + "\"");
            for (int item = 0; item < spec.ItemCount; ++item)
                Check(Narrow(Text(ItemOf(Window, spec.Id, item))) == spec.Items[item],
                      std::string(spec.Name) + " item \"" + spec.Items[item] + "\"");
        }
        const size_t count = std::size(TSMP_Parity::TabOrder);
        for (size_t step = 1; step <= count; ++step) {
            const HWND next = Focusable(TSMP_Parity::TabOrder[step % count]);
            Check(Tab(false) && Focus(Thread) == next,
                  "Tab to " + Describe(Window, next) + ": " + Describe(Window, Focus(Thread)));
        }
        for (size_t step = 1; step <= count; ++step) {
            const HWND next = Focusable(TSMP_Parity::TabOrder[(count - step) % count]);
            Check(Tab(true) && Focus(Thread) == next, "Shift+Tab to " + Describe(Window, next) +
                                                          ": " + Describe(Window, Focus(Thread)));
        }
    }
};
} // namespace

int main(int argc, char** argv) {
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&classes);
    const bool wheel = TrackBarTakesWheel();
    const std::wstring program = ProgramPath();
    std::printf("program: %s\n", Narrow(program).c_str());
    TProgram run(program);
    Check(run.Started, "started");
    const HWND window = run.Started ? run.WaitForWindow() : nullptr;
    Check(window != nullptr, "window shown with its first run calibrated within 60 s");
    if (window) {
        TPointer pointer(argc > 1 ? argv[1] : "");
        Check(pointer.Usable(), "xdotool (the argument) and Wine's Unix file names at hand");
        // A row after one that closed the window: the program started again.
        std::unique_ptr<TProgram> again;
        auto driver = std::make_unique<TDriver>(run, window, wheel, pointer);
        for (const TSMP_ParityRow& row : TSMP_Parity::Rows) {
            if (!driver) {
                driver.reset();
                again.reset();
                again = std::make_unique<TProgram>(program);
                const HWND next = again->Started ? again->WaitForWindow() : nullptr;
                if (!Checked(next != nullptr, "started again after the close"))
                    break;
                driver = std::make_unique<TDriver>(*again, next, wheel, pointer);
            }
            if (!driver->Run(row))
                driver.reset();
        }
    }
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "passed", Failures);
    return Failures ? 1 : 0;
}
