// The run controller on a window of the test's own: every call it makes to
// the window, in order; what it does with the events that come between the
// ticks of a calibration; and its workers, real threads running the real kernels
// on a clock a hundred times faster than real time, so that a calibration
// takes a few hundredths of a second.
#include "SMP_Kernels.h"
#include "SMP_RunController.h"
#include "address_space_cap.h"
#include "fast_clock.h"
#include "live_blocks.h"

#include <doctest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using TClock = std::chrono::steady_clock;

// The workers' clock and the window's timer: Speed milliseconds for every
// real one, so a one-second rate window takes 10 real milliseconds.
constexpr int64_t Speed = 100;
uint32_t FastTick() {
    return TFastClock<Speed>::Milliseconds();
}

// Gives the processor to the workers for a moment while a condition is awaited.
void Pause() {
#ifdef _WIN32
    Sleep(1);
#else
    usleep(200);
#endif
}

// The longest any one wait of the window may take before the test gives up on it.
constexpr auto WaitLimit = std::chrono::seconds(10);

const char* ChoiceName(TSMP_Choice choice) {
    switch (choice) {
    case TSMP_Choice::WorkerCount:
        return "TrackBar1";
    case TSMP_Choice::Operation:
        return "Operation";
    case TSMP_Choice::MemorySize:
        return "MemorySize";
    case TSMP_Choice::CodeType:
        return "CodeType";
    }
    return "?";
}

constexpr TSMP_Choice Choices[] = {TSMP_Choice::WorkerCount, TSMP_Choice::Operation,
                                   TSMP_Choice::MemorySize, TSMP_Choice::CodeType};

// The workers' clock on FastTick's time, in nanoseconds.
constexpr auto FastClock = TFastClock<Speed>::Nanoseconds;

// A clock that stands still: a worker on it never ends a window, so it
// runs and never publishes.
uint64_t FrozenClock(void*) {
    return 0;
}

// A worker on the fast clock, or on the frozen one, with the kernels of its
// code type; its body counted (TLiveBlocks::Bodies()).
std::unique_ptr<TSMP_Worker> NewFastWorker(const TSMP_Selection& selection, int32_t codeType,
                                           bool frozen = false, size_t stackBytes = 256 * 1024) {
    TSMP_WorkerSystem system = TLiveBlocks::System({frozen ? FrozenClock : FastClock});
    system.StackBytes = stackBytes;
    return selection.NewWorker(codeType, system);
}

// What the window sends the controller: the user's commands and the timer.
struct TEvent {
    enum TKind { Show, Close, Move, Click, Tick } Kind;
    TSMP_Choice Group = TSMP_Choice::WorkerCount;
    int32_t Value = 0;

    std::string Name() const {
        switch (Kind) {
        case Show:
            return "Show";
        case Close:
            return "Close";
        case Move:
            return "Move(" + std::to_string(Value) + ")";
        case Click:
            return std::string("Click(") + ChoiceName(Group) + "," + std::to_string(Value) + ")";
        case Tick:
            return "Tick";
        }
        return "?";
    }
};
TEvent ShowEvent() {
    return {TEvent::Show};
}
TEvent CloseEvent() {
    return {TEvent::Close};
}
TEvent MoveEvent(int32_t position) {
    return {TEvent::Move, TSMP_Choice::WorkerCount, position};
}
TEvent ClickEvent(TSMP_Choice group, int32_t index) {
    return {TEvent::Click, group, index};
}
TEvent TickEvent() {
    return {TEvent::Tick};
}

// The window: records every call of the controller as a line of the log,
// and, while a run change is under way, plays the next event: first the
// events a test has scripted for the change, then (or, in a random run,
// mixed with random commands) the timer's ticks, on the fast clock.
class TFakeView : public TSMP_View {
public:
    TSMP_RunController* Controller = nullptr;
    std::vector<std::string> Log;
    std::deque<TEvent> Scripted;
    // FormClose's answers, in order, to every close the window sent.
    std::vector<bool> CloseAnswers;
    bool TimerOn = false;
    // What the window's controls show as chosen, as the user and the
    // controller set them.
    int32_t Shown[4] = {TSMP_Form::InitialPosition, TSMP_Form::InitialOperation,
                        TSMP_Form::InitialMemorySize, TSMP_Form::InitialCodeType};
    // A random run: which of the first events of the next run change are a
    // random command instead of a tick. A calibration ends at its fifth
    // sample at the earliest, one per tick, so it takes at least five ticks
    // unless a command ends it, and the same seed brings the same commands
    // at the same places whatever the timing.
    std::mt19937* Random = nullptr;
    bool RandomAtStep[4] = {};
    int Steps = 0;

    void PlanSteps(bool random) {
        Steps = 0;
        for (bool& at : RandomAtStep)
            at = random && (*Random)() % 4 == 0;
    }

    int32_t& ShownOf(TSMP_Choice choice) { return Shown[static_cast<int>(choice)]; }

    // Sends one event to the controller.
    void Send(const TEvent& event) {
        switch (event.Kind) {
        case TEvent::Show:
            Controller->FormShow();
            break;
        case TEvent::Close:
            CloseAnswers.push_back(Controller->FormClose());
            break;
        case TEvent::Move:
            ShownOf(TSMP_Choice::WorkerCount) = event.Value;
            Controller->TrackBar1Change(event.Value);
            break;
        case TEvent::Click:
            ShownOf(event.Group) = event.Value;
            Controller->OperationClick(event.Group, event.Value);
            break;
        case TEvent::Tick:
            if (!TimerOn)
                break; // no timer, no tick
            Log.push_back("> Tick");
            AwaitTick();
            Controller->Timer1Timer();
            break;
        }
    }

    // Sends a command, then, while the run change it began is under way, the
    // events that come: scripted ones, random ones, the timer's ticks.
    void Command(const TEvent& command) {
        Send(command);
        // A calibration of MaxTicks ticks at the most, and the events between.
        for (int events = 0; Controller->Changing(); ++events) {
            REQUIRE_MESSAGE(events < 4 * TSMP_Calibration::MaxTicks, "a run change never ends");
            std::optional<TEvent> event;
            if (!Scripted.empty()) {
                event = Scripted.front();
                Scripted.pop_front();
            } else if (Random && Steps < 4 && RandomAtStep[Steps]) {
                event = RandomCommand();
            }
            ++Steps;
            if (event && event->Kind != TEvent::Tick) {
                Log.push_back("> " + event->Name());
                Send(*event);
                continue;
            }
            if (!TimerOn) {
                // Nothing would ever come: the change would never end.
                Log.push_back("a run change with no timer running");
                FAIL("a run change with no timer running");
            }
            Send(TickEvent());
        }
    }

    // A random command the user could give now: a move or a click on
    // something other than what is shown (the controls raise no event
    // otherwise), a close, or a tick.
    TEvent RandomCommand() {
        std::mt19937& random = *Random;
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            int32_t position = ShownOf(TSMP_Choice::WorkerCount);
            while (position == ShownOf(TSMP_Choice::WorkerCount))
                position = static_cast<int32_t>(1 + random() % TSMP_Workload::MaxWorkers);
            return MoveEvent(position);
        }
        case 3:
        case 4: {
            const TSMP_Choice group = Choices[1 + random() % 3];
            const int32_t items = group == TSMP_Choice::CodeType ? 2 : 6;
            int32_t index = ShownOf(group);
            while (index == ShownOf(group))
                index = static_cast<int32_t>(random() % items);
            return ClickEvent(group, index);
        }
        case 5:
            return CloseEvent();
        default:
            return TickEvent();
        }
    }

    void StartTimer() override {
        Log.push_back("StartTimer");
        TimerOn = true;
        NextTick = FastTick() + TSMP_Form::TimerInterval;
    }
    void StopTimer() override {
        Log.push_back("StopTimer");
        TimerOn = false;
    }
    void Reveal() override { Log.push_back("Reveal"); }
    void ShowBusy(bool busy) override { Log.push_back("ShowBusy(" + std::to_string(busy) + ")"); }
    void EnableControls(bool enabled) override {
        Log.push_back("EnableControls(" + std::to_string(enabled) + ")");
    }
    void ShowRunCaption(const std::string& caption) override {
        Log.push_back("ShowRunCaption(" + caption + ")");
    }
    void ShowReadings(const std::string& edit1, const std::string& edit2) override {
        Log.push_back("ShowReadings(" + edit1 + "|" + edit2 + ")");
    }
    void ShowProgress(int32_t position, int32_t maximum) override {
        Log.push_back("ShowProgress(" + std::to_string(position) + "/" + std::to_string(maximum) +
                      ")");
        CHECK(0 <= position);
        CHECK(position <= maximum);
    }
    void ShowChoice(TSMP_Choice choice, int32_t index) override {
        Log.push_back(std::string("ShowChoice(") + ChoiceName(choice) + "," +
                      std::to_string(index) + ")");
        ShownOf(choice) = index;
    }
    void ShowFailure(const std::string& message) override {
        Log.push_back("ShowFailure(" + message + ")");
    }

private:
    // Sleeps, as the window's thread does, until the timer is due.
    void AwaitTick() {
        const auto limit = TClock::now() + WaitLimit;
        while (static_cast<int32_t>(FastTick() - NextTick) < 0 && TClock::now() < limit)
            Pause();
        REQUIRE_MESSAGE(static_cast<int32_t>(FastTick() - NextTick) >= 0,
                        "the fast clock did not reach the next tick");
        NextTick = FastTick() + TSMP_Form::TimerInterval;
    }

    uint32_t NextTick = 0;
};

// A window with its controller, making fast workers. The worker made at
// place FailAt of the next command (counted from 0 there: its slot) gets a
// stack the system refuses; where the address space cannot be made smaller
// than that stack (Windows), NewWorker throws the system's refusal itself.
// With Frozen, every worker runs on a frozen clock and never publishes. With
// Make set, every worker is Make's.
struct TWindow {
    TFakeView View;
    TSMP_RunController Controller;
    int Made = 0;
    int FailAt = -1;
    bool ThrowAtFailure = false;
    bool Frozen = false;
    TSMP_WorkerFactory Make;

    TWindow()
        : Controller(View, [this](const TSMP_Selection& selection, int32_t codeType) {
              return NewWorker(selection, codeType);
          }) {
        View.Controller = &Controller;
    }
    std::unique_ptr<TSMP_Worker> NewWorker(const TSMP_Selection& selection, int32_t codeType) {
        if (Make)
            return Make(selection, codeType);
        if (Made++ != FailAt)
            return NewFastWorker(selection, codeType, Frozen);
        if (ThrowAtFailure)
            throw TSMP_ThreadError();
        return NewFastWorker(selection, codeType, false, 0xFFFF0000u);
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // Starts a command's count of workers made.
    void Command(int failAt = -1) {
        Made = 0;
        FailAt = failAt;
    }

    const TSMP_Worker* Worker(int32_t slot) const { return Controller.Task(slot); }

    // Sends a command from the user and the events of the run change it begins.
    void Send(const TEvent& event) { View.Command(event); }
};

int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

std::vector<std::string> Starting(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// What holds between any two events, whatever came before.
void CheckBetweenEvents(const TWindow& window) {
    const TSMP_RunController& controller = window.Controller;
    CHECK_FALSE(controller.Changing());
    REQUIRE(controller.TaskCount() >= 0);
    REQUIRE(controller.TaskCount() <= TSMP_Workload::MaxWorkers);
    for (int32_t slot = 0; slot < TSMP_Workload::MaxWorkers; ++slot) {
        INFO("slot ", slot);
        CHECK((controller.Task(slot) != nullptr) == (slot < controller.TaskCount()));
    }
    // The timer runs exactly while workers do.
    CHECK(window.View.TimerOn == (controller.TaskCount() > 0));
    // The controls and the busy state were switched off and on again in pairs.
    const auto alternates = [&](const std::string& off, const std::string& on) {
        bool isOff = false;
        for (const std::string& line : window.View.Log) {
            if (line == off) {
                if (isOff)
                    return false;
                isOff = true;
            } else if (line == on) {
                if (!isOff)
                    return false;
                isOff = false;
            }
        }
        return !isOff;
    };
    CHECK(alternates("EnableControls(0)", "EnableControls(1)"));
    CHECK(alternates("ShowBusy(1)", "ShowBusy(0)"));
    // The window shows the choices the controller holds.
    for (TSMP_Choice choice : Choices) {
        INFO(std::string(ChoiceName(choice)));
        CHECK(window.View.Shown[static_cast<int>(choice)] == controller.Selected(choice));
    }
}

const std::string PleaseWaitTexts = std::string("ShowReadings(") + TSMP_RunController::PleaseWait +
                                    "|" + TSMP_RunController::PleaseWait + ")";
const std::string RefusedThread = "ShowFailure(The system could not create a worker thread.)";

struct TScenario {
    const char* Name;
    // Workers running before the command; 0: the window is not shown yet.
    int32_t Before = 0;
    TEvent Command = ShowEvent();
    // The first events that come during the run change the command begins,
    // between its ticks; ticks after them.
    std::vector<TEvent> DuringChange = {};
    // The worker made at this place in the command, which is its slot, has
    // a stack the system refuses.
    int FailAt = -1;
    // The command's workers run on a frozen clock: they never publish.
    bool Frozen = false;

    // What the command does; nothing at all when Quiet.
    bool Quiet = false;
    std::vector<std::string> Captions = {};
    int Calibrations = 0;
    // Whether a calibration ran to its end and set the base.
    bool Calibrated = false;
    int32_t TasksAfter = 0;
    std::vector<std::string> ChoicesShown = {};
    std::vector<bool> CloseAnswers = {};
    // Whether the window is revealed at the end of the command.
    bool Reveals = false;
    // The choices afterwards, which the workers running then took.
    int32_t Position = 1;
    int32_t Operation = TSMP_Form::InitialOperation;
    int32_t MemorySize = TSMP_Form::InitialMemorySize;
    int32_t CodeType = TSMP_Form::InitialCodeType;
    // After a failure: the same command again works, with this many workers.
    int32_t RetryTasks = -1;

    bool Fails() const { return FailAt >= 0; }
};

std::string Caption(int32_t tasks) {
    return "ShowRunCaption(" + TSMP_RunController::RunCaption(tasks) + ")";
}

} // namespace

TEST_CASE("the run controller's answer to each command, on a window of its own") {
    using C = TSMP_Choice;
    const TScenario scenarios[] = {
        {.Name = "start: one worker, calibrated, then the window appears",
         .Command = ShowEvent(),
         .Captions = {Caption(1)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 1,
         .Reveals = true},
        {.Name = "start: the first worker cannot be created; the window appears with no run",
         .Command = ShowEvent(),
         .FailAt = 0,
         .Captions = {Caption(0)},
         .Reveals = true},
        {.Name = "the same count again changes nothing",
         .Before = 1,
         .Command = MoveEvent(1),
         .Quiet = true,
         .TasksAfter = 1},
        {.Name = "more workers: one calibration, then the rest",
         .Before = 1,
         .Command = MoveEvent(4),
         .Captions = {Caption(4)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 4,
         .Position = 4},
        {.Name = "fewer workers: calibrated again",
         .Before = 5,
         .Command = MoveEvent(2),
         .Captions = {Caption(2)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 2,
         .Position = 2},
        {.Name = "an operation click stops the run and starts it again",
         .Before = 3,
         .Command = ClickEvent(C::Operation, 2),
         .Captions = {Caption(0), Caption(3)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 3,
         .Position = 3,
         .Operation = 2},
        {.Name = "a memory size click",
         .Before = 2,
         .Command = ClickEvent(C::MemorySize, 0),
         .Captions = {Caption(0), Caption(2)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 2,
         .Position = 2,
         .MemorySize = 0},
        {.Name = "a code type click",
         .Before = 2,
         .Command = ClickEvent(C::CodeType, 1),
         .Captions = {Caption(0), Caption(2)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 2,
         .Position = 2,
         .CodeType = 1},
        {.Name = "moves and clicks during a calibration are put back",
         .Before = 1,
         .Command = MoveEvent(3),
         .DuringChange = {TickEvent(), MoveEvent(6), ClickEvent(C::Operation, 4),
                          ClickEvent(C::CodeType, 1), TickEvent()},
         .Captions = {Caption(3)},
         .Calibrations = 1,
         .Calibrated = true,
         .TasksAfter = 3,
         // The track bar shows the run being made, the groups the selection.
         .ChoicesShown = {"ShowChoice(TrackBar1,3)", "ShowChoice(Operation,0)",
                          "ShowChoice(CodeType,0)"},
         .Position = 3},
        // A close during a calibration stops it and closes at once; the
        // first window, closed so, never appears.
        {.Name = "a close during the first calibration",
         .Command = ShowEvent(),
         .DuringChange = {TickEvent(), TickEvent(), CloseEvent()},
         .Captions = {Caption(0)},
         .Calibrations = 1,
         .CloseAnswers = {true}},
        {.Name = "a close during a later calibration",
         .Before = 2,
         .Command = MoveEvent(5),
         .DuringChange = {TickEvent(), CloseEvent()},
         .Captions = {Caption(0)},
         .Calibrations = 1,
         .CloseAnswers = {true},
         .Position = 5},
        {.Name = "a close during an option change's calibration",
         .Before = 2,
         .Command = ClickEvent(C::MemorySize, 5),
         .DuringChange = {CloseEvent()},
         .Captions = {Caption(0), Caption(0)},
         .Calibrations = 1,
         .CloseAnswers = {true},
         .Position = 2,
         .MemorySize = 5},
        {.Name = "a worker that never publishes: the calibration ends at its tick limit, no base",
         .Before = 1,
         .Command = MoveEvent(3),
         .Frozen = true,
         .Captions = {Caption(3)},
         .Calibrations = 1,
         .TasksAfter = 3,
         .Position = 3},
        {.Name = "the worker of the calibration cannot be created",
         .Before = 1,
         .Command = MoveEvent(3),
         .FailAt = 0,
         .Captions = {Caption(0)},
         .ChoicesShown = {"ShowChoice(TrackBar1,1)"},
         .RetryTasks = 3},
        {.Name = "the third worker cannot be created",
         .Before = 1,
         .Command = MoveEvent(4),
         .FailAt = 2,
         .Captions = {Caption(0)},
         .Calibrations = 1,
         .Calibrated = true,
         .ChoicesShown = {"ShowChoice(TrackBar1,1)"},
         .RetryTasks = 4},
        {.Name = "the third worker of an option change cannot be created",
         .Before = 3,
         .Command = ClickEvent(C::Operation, 5),
         .FailAt = 2,
         .Captions = {Caption(0), Caption(0)},
         .Calibrations = 1,
         .Calibrated = true,
         .ChoicesShown = {"ShowChoice(Operation,0)"},
         .Position = 3,
         .RetryTasks = 3},
    };

    for (const TScenario& scenario : scenarios) {
        INFO(std::string(scenario.Name));
        TWindow window;
        std::optional<TAddressSpaceCap> cap;
        if (scenario.FailAt >= 0) {
            // The refused stack needs an address space smaller than it.
            TAddressSpaceCap probe;
            if (!probe.Lowered) {
                MESSAGE("\"", std::string(scenario.Name), "\": NewWorker throws the refusal, as ",
                        std::string(probe.Reason));
                window.ThrowAtFailure = true;
            }
        }
        if (scenario.Before > 0) {
            window.Send(ShowEvent());
            if (scenario.Before > 1)
                window.Send(MoveEvent(scenario.Before));
            REQUIRE(window.Controller.TaskCount() == scenario.Before);
        }
        window.View.Log.clear();
        window.View.CloseAnswers.clear();
        window.View.Scripted.assign(scenario.DuringChange.begin(), scenario.DuringChange.end());
        window.Command(scenario.FailAt);
        window.Frozen = scenario.Frozen;
        if (scenario.Fails() && !window.ThrowAtFailure)
            cap.emplace();
        window.Send(scenario.Command);
        cap.reset();
        const std::vector<std::string> log = window.View.Log;
        const TSMP_RunController& controller = window.Controller;
        INFO("log: ", [&] {
            std::string text;
            for (const std::string& line : log)
                text += "\n  " + line;
            return text;
        }());

        CheckBetweenEvents(window);
        CHECK(controller.TaskCount() == scenario.TasksAfter);
        CHECK(window.View.Scripted.empty());
        if (scenario.Quiet) {
            CHECK(log.empty());
            continue;
        }

        CHECK(Starting(log, "ShowRunCaption(") == scenario.Captions);
        // One off-and-on of the controls per run change, and busy once throughout.
        CHECK(Count(log, "EnableControls(0)") == static_cast<int>(scenario.Captions.size()));
        CHECK(Starting(log, "ShowBusy(") == std::vector<std::string>{"ShowBusy(1)", "ShowBusy(0)"});
        CHECK(Count(log, "StartTimer") == scenario.Calibrations);
        // While the run changes the texts say to wait.
        bool changing = false;
        for (const std::string& line : log) {
            if (line == "EnableControls(0)" || line == "EnableControls(1)")
                changing = line == "EnableControls(0)";
            else if (changing && line.rfind("ShowReadings(", 0) == 0)
                CHECK(line == PleaseWaitTexts);
        }
        // Every tick of a command comes during its change.
        CHECK(Count(log, PleaseWaitTexts) == Count(log, "> Tick"));

        if (scenario.Calibrated) {
            // The bar's new range, eight times the base, shows as soon as the
            // calibration ends: before any further event.
            CHECK(controller.BaseCount() > 0);
            CHECK(controller.ProgressMaximum() == 8 * controller.BaseCount());
            const auto lastTick = std::find(log.rbegin(), log.rend(), "> Tick").base();
            std::string range = "/"; // "/" + std::string: a false -Wrestrict of GCC 12
            range += std::to_string(8 * controller.BaseCount()) + ")";
            const auto shown = std::find_if(lastTick, log.end(), [&](const std::string& line) {
                return line.starts_with("ShowProgress(") && line.ends_with(range);
            });
            REQUIRE(shown != log.end());
            CHECK(std::find_if(lastTick, shown, [](const std::string& line) {
                      return line.rfind("> ", 0) == 0;
                  }) == shown);
            CHECK(std::find(shown, log.end(), scenario.Captions.back()) != log.end());
            if (scenario.TasksAfter > 0)
                CHECK(*shown == "ShowProgress(" +
                                    std::to_string(std::min(controller.TotalCount(),
                                                            controller.ProgressMaximum())) +
                                    range);
        }

        if (scenario.Frozen) {
            // Given up at the tick limit: the run stands with no base.
            CHECK(Count(log, "> Tick") == TSMP_Calibration::MaxTicks);
            CHECK(controller.BaseCount() == 0);
            CHECK(controller.ProgressMaximum() == 100);
        }

        CHECK(Starting(log, "ShowChoice(") == scenario.ChoicesShown);
        if (scenario.Fails()) {
            // Reported once, last: the change has ended before the box, the
            // fields showing no run, the choice put back, busy off (and the
            // window revealed after a first run).
            CHECK(Starting(log, "ShowFailure(") == std::vector<std::string>{RefusedThread});
            REQUIRE(!log.empty());
            CHECK(log.back() == RefusedThread);
            const auto failure = std::find(log.begin(), log.end(), RefusedThread);
            const auto readings =
                std::find(log.rbegin(), log.rend(), "ShowReadings(0 = 0%|0 = 0.0 MB/S)").base();
            REQUIRE(readings != log.begin());
            CHECK(std::find(readings, failure, "EnableControls(0)") == failure);
            CHECK(std::find(readings, failure, "ShowBusy(0)") != failure);
            for (const std::string& choice : scenario.ChoicesShown)
                CHECK(std::find(readings, failure, choice) != failure);
            if (scenario.Reveals)
                CHECK(std::find(readings, failure, "Reveal") != failure);
            CHECK(TLiveBlocks::Bodies() == 0);
        } else {
            CHECK(Starting(log, "ShowFailure(").empty());
        }

        CHECK(window.View.CloseAnswers == scenario.CloseAnswers);
        if (!scenario.CloseAnswers.empty()) {
            // Closed at once: the calibration given up, no tick after the
            // close, the timer off last.
            const auto close = std::find(log.begin(), log.end(), "> Close");
            REQUIRE(close != log.end());
            CHECK(std::find(close, log.end(), "> Tick") == log.end());
            CHECK(log.back() == "StopTimer");
        }
        // The window appears once, when the first run change has ended.
        CHECK(Count(log, "Reveal") == int(scenario.Reveals));
        if (scenario.Reveals)
            CHECK(log.back() == (scenario.Fails() ? RefusedThread : "Reveal"));
        if (scenario.TasksAfter == 0)
            CHECK(TLiveBlocks::Bodies() == 0);

        CHECK(controller.Selected(C::WorkerCount) == scenario.Position);
        CHECK(controller.Selected(C::Operation) == scenario.Operation);
        CHECK(controller.Selected(C::MemorySize) == scenario.MemorySize);
        CHECK(controller.Selected(C::CodeType) == scenario.CodeType);
        // The workers are built from the selection the controller holds.
        for (int32_t slot = 0; slot < controller.TaskCount(); ++slot) {
            INFO("slot ", slot);
            const TSMP_Worker* worker = window.Worker(slot);
            CHECK(&worker->Kernels() ==
                  &TSMP_Kernels::Of(TSMP_Selection::CodeTypeOf(scenario.CodeType)));
            CHECK(worker->Operation() == TSMP_Operation(scenario.Operation));
            CHECK(worker->BufferKB() == TSMP_Workload::BufferKB(scenario.MemorySize));
        }

        if (scenario.RetryTasks >= 0) {
            // The choice was put back, so making it again is another try.
            window.View.Log.clear();
            window.Command();
            window.Send(scenario.Command);
            CheckBetweenEvents(window);
            CHECK(controller.TaskCount() == scenario.RetryTasks);
            CHECK(Starting(window.View.Log, "ShowFailure(").empty());
        }

        // The window closes: its own request after the controller's, or the user's.
        window.View.Log.clear();
        window.View.CloseAnswers.clear();
        window.View.Send(CloseEvent());
        CHECK(window.View.CloseAnswers == std::vector<bool>{true});
        CHECK(controller.TaskCount() == 0);
        REQUIRE_FALSE(window.View.Log.empty());
        CHECK(window.View.Log.back() == "StopTimer");
        CHECK_FALSE(window.View.TimerOn);
        CheckBetweenEvents(window);
        CHECK(TLiveBlocks::Bodies() == 0);
    }
}

TEST_CASE("a random run of commands, some arriving during calibrations") {
    // SMP_SEED=<number> runs a reported seed again.
    const char* given = std::getenv("SMP_SEED");
    const uint32_t seed =
        given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("tst_controller: random run with SMP_SEED=%u\n", seed);
    std::fflush(stdout);
    INFO("SMP_SEED=", seed);
    std::mt19937 random(seed);

    const int commands = 40;
    const auto timeLimit = TClock::now() + std::chrono::seconds(20);
    // A window shown without random commands during its first calibration.
    const auto open = [&random] {
        auto window = std::make_unique<TWindow>();
        window->View.Random = &random;
        window->View.PlanSteps(false);
        window->Send(ShowEvent());
        return window;
    };
    auto window = open();
    int windows = 1, closes = 0, sent = 0;
    for (; sent < commands && TClock::now() < timeLimit; ++sent) {
        const TEvent command = window->View.RandomCommand();
        window->View.PlanSteps(true);
        INFO("command ", sent, ": ", command.Name());
        const size_t answers = window->View.CloseAnswers.size();
        window->Send(command);
        CheckBetweenEvents(*window);
        // A window that stays open runs what its track bar shows.
        const bool closed =
            window->View.CloseAnswers.size() > answers && window->View.CloseAnswers.back();
        if (!closed) {
            CHECK(window->Controller.TaskCount() == window->Controller.Position());
            continue;
        }
        // Closed: no worker is left, and the user opens the program again.
        ++closes;
        CHECK(window->Controller.TaskCount() == 0);
        CHECK(TLiveBlocks::Bodies() == 0);
        window = open();
        ++windows;
        CheckBetweenEvents(*window);
    }
    MESSAGE(sent, " commands in ", windows, " windows, ", closes, " closed");
    window->View.Random = nullptr;
    window->View.CloseAnswers.clear();
    window->Send(CloseEvent());
    CHECK(window->View.CloseAnswers == std::vector<bool>{true});
    CHECK(window->Controller.TaskCount() == 0);
    window.reset();
    CHECK(TLiveBlocks::Bodies() == 0);
}

TEST_CASE("a tick's texts: the workers' total against the base, and their bytes") {
    const std::string narrowSpace = "\u202F";
    const struct {
        const char* Name;
        int32_t BaseCount;
        std::vector<int32_t> Counts; // each worker's latest window
        TSMP_Operation Operation;    // of every worker
        int32_t SizeCode;
        TSMP_Separators Separators;
        std::string Edit1;
        std::string Edit2;
        // The bar against its range: 8 times the base, 100 without one; full
        // beyond it.
        std::string Progress;
    } rows[] = {
        {"no base yet: 0 percent, and the sine moves no bytes",
         0,
         {40},
         TSMP_Operation::SineCalculation,
         3,
         {},
         "40 = 0%",
         "0 = 0.0 MB/S",
         "40/100"},
        {"every worker counts against the one base, its bytes its passes' buffers",
         100,
         {100, 100, 50},
         TSMP_Operation::MemoryRead,
         3,
         {},
         "250 = 250%",
         "262,144,000 = 250.0 MB/S",
         "250/800"},
        {"999.5 percent reads 1E3",
         200,
         {1000, 999},
         TSMP_Operation::SineCalculation,
         5,
         {},
         "1999 = 1E3%",
         "0 = 0.0 MB/S",
         "1600/1600"},
        {"swapped separators, in the bytes and in the exponent form",
         200,
         {2469},
         TSMP_Operation::MemoryHistogram,
         2,
         {",", "."},
         "2469 = 1,23E3%",
         "1.294.467.072 = 1.234,5 MB/S",
         "1600/1600"},
        {"a narrow no-break space between groups, from the settings",
         8,
         {4, 4},
         TSMP_Operation::MemoryThreshold,
         5,
         TSMP_Text::FromSettings(u".", u"\u202F"),
         "8 = 100%",
         "33" + narrowSpace + "554" + narrowSpace + "432 = 32.0 MB/S",
         "8/64"},
    };
    for (const auto& row : rows) {
        INFO(std::string(row.Name));
        TWindow window;
        TSMP_RunController& controller = window.Controller;
        controller.SetSeparators(row.Separators);
        // The row's workers, on a frozen clock, so they publish nothing of
        // their own: each comes with its second window at the row's base
        // already published, which a calibration takes as its base (a base
        // of 0 is none: the calibration gives up at its tick limit).
        std::vector<TSMP_Worker*> made;
        window.Make = [&](const TSMP_Selection&, int32_t) {
            auto worker = std::make_unique<TSMP_Worker>(
                TSMP_Kernels::Of(TSMP_CodeType::Assembly), row.Operation,
                TSMP_Workload::BufferKB(row.SizeCode), TLiveBlocks::System({FrozenClock}));
            worker->Window = TSMP_Worker::PackWindow(2, row.BaseCount);
            made.push_back(worker.get());
            return worker;
        };
        const auto tasks = static_cast<int32_t>(row.Counts.size());
        window.Send(ShowEvent());
        if (tasks != TSMP_Form::InitialPosition)
            window.Send(MoveEvent(tasks));
        REQUIRE(controller.TaskCount() == tasks);
        REQUIRE(controller.BaseCount() == row.BaseCount);
        // The run's workers, the last ones made, have published these windows.
        REQUIRE(made.size() >= row.Counts.size());
        const size_t first = made.size() - row.Counts.size();
        for (size_t slot = 0; slot < row.Counts.size(); ++slot) {
            REQUIRE(controller.Task(static_cast<int32_t>(slot)) == made[first + slot]);
            made[first + slot]->Window = TSMP_Worker::PackWindow(1, row.Counts[slot]);
        }
        window.View.Log.clear();
        controller.Timer1Timer();
        CHECK(window.View.Log ==
              std::vector<std::string>{"ShowProgress(" + row.Progress + ")",
                                       "ShowReadings(" + row.Edit1 + "|" + row.Edit2 + ")"});
        window.Send(CloseEvent());
        CHECK(TLiveBlocks::Bodies() == 0);
    }
}
