// The real window driven by random user actions: clicks on every radio item,
// track bar keys, drags and clicks, Tab and Shift+Tab, typing into Edit2 and
// close requests, at random moments, calibrations included. After every
// action the window must show what the run controller holds, with its
// controls enabled or disabled and the keyboard focus where a run change
// leaves them. (The controller's own state under random commands is tested on
// the core, tst_controller.) A failure prints the seed and the actions;
// SMP_MONKEY_SEED=<seed> replays them, and SMP_MONKEY_ACTIONS=<n> sets how
// many there are (2000 by default, 300 under an emulator).
//
// Time runs faster here: the workers' clock and the display timer go 20
// times faster than in the program, so a calibration takes a fraction of a
// second and thousands of actions fit in a test run.
#include "SMP_Application.h"
#include "box_catcher.h"
#include "built_program.h"
#include "fast_window.h"
#include "process_status.h"
#include "test_entries.h"

#include <QKeySequence>
#include <QTest>

#include <random>

namespace {

double ResidentMB() {
    return static_cast<double>(TProcessStatus::KB("VmRSS")) / 1024.0;
}

// The controls a run change turns off.
QList<QWidget*> RunControls(const TTestWindow& window) {
    QList<QWidget*> controls;
    for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
        controls << window.Form.Widget(id);
    return controls;
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

    std::mt19937 Random;
    int Target = 2000;
    int Done = 0;
    int Windows = 0;
    int Closes = 0;
    int ActionsDuringChanges = 0;
    TTestWindow* Window = nullptr;
    TBoxCatcher* Boxes = nullptr;
    QStringList Log;
    qsizetype Current = 0; // the log entry of the action being checked
    QString Failure;
    QEventLoop* Loop = nullptr;

    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(Random); }

    void Fail(const QString& what) {
        if (Failure.isEmpty())
            Failure =
                QStringLiteral("after action %1 (%2): %3").arg(Current + 1).arg(Log[Current], what);
    }

    // One random action on the window as it is now.
    QString Act() {
        if (!Window->isVisible()) {
            if (Window->RunChanging())
                return QStringLiteral("nothing (the window appears once its first run stands)");
            // The window was closed: the user starts the program again.
            delete Window;
            Window = NewFastWindow();
            ++Windows;
            Window->Open();
            return QStringLiteral("new window");
        }
        QSlider* bar = Window->Form.TrackBar1;
        const int kind = Pick(100);
        if (kind < 30) {
            TSMP_RadioGroup* groups[] = {Window->Form.Operation, Window->Form.MemorySize,
                                         Window->Form.CodeType};
            TSMP_RadioGroup* group = groups[Pick(3)];
            const int item = Pick(static_cast<int>(group->Items().size()));
            QTest::mouseClick(group->Button(item), Qt::LeftButton);
            return QStringLiteral("click %1 item %2").arg(group->objectName()).arg(item);
        }
        if (kind < 50) {
            const Qt::Key keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                    Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            const Qt::Key key = keys[Pick(8)];
            if (!bar->isEnabled())
                return QStringLiteral("no track bar key (disabled)");
            bar->setFocus();
            QTest::keyClick(bar, key);
            return QStringLiteral("track bar key %1").arg(QKeySequence(key).toString());
        }
        if (kind < 58) {
            const int from = bar->value();
            const int to = 1 + Pick(8);
            QTest::mousePress(bar, Qt::LeftButton, {}, HandleCentre(bar, from));
            QTest::mouseMove(bar, HandleCentre(bar, to));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, HandleCentre(bar, to));
            return QStringLiteral("track bar drag %1 -> %2").arg(from).arg(to);
        }
        if (kind < 64) {
            const QPoint at(Pick(bar->width()), Pick(bar->height()));
            QTest::mouseClick(bar, Qt::LeftButton, {}, at);
            return QStringLiteral("track bar click at %1,%2").arg(at.x()).arg(at.y());
        }
        if (kind < 78) {
            const bool back = Pick(2);
            QWidget* focus = Window->focusWidget() ? Window->focusWidget() : Window;
            QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
            return QStringLiteral("%1 from %2")
                .arg(back ? "Shift+Tab" : "Tab", focus->objectName());
        }
        if (kind < 96) {
            QString text;
            for (int i = Pick(6); i > 0; --i)
                text += QChar(u"0123456789 ,.%abcXYZ"[Pick(20)]);
            QTest::mouseClick(Window->Form.Edit2, Qt::LeftButton);
            QTest::keyClicks(Window->Form.Edit2, text);
            return QStringLiteral("type '%1' into Edit2").arg(text);
        }
        ++Closes;
        if (Pick(2) && Window->Form.CloseButton->isEnabled()) {
            QTest::mouseClick(Window->Form.CloseButton, Qt::LeftButton);
            return QStringLiteral("click Close");
        }
        Window->close(); // as the window manager asks
        return QStringLiteral("close request");
    }

    // What must hold after every action: during a run change (its
    // calibration goes on at the ticks after the action that began it), or
    // with none under way.
    void Check() {
        if (Boxes->Boxes > 0)
            return Fail(QStringLiteral("an exception box: %1").arg(Boxes->Text));
        const bool changing = Window->RunChanging();
        if (!Window->isVisible() && changing) {
            // Opening: one worker calibrates, and nothing is on screen yet.
            if (Window->WorkersMade() != 1)
                Fail(QStringLiteral("opening with %1 worker(s) made").arg(Window->WorkersMade()));
            return;
        }
        if (!Window->isVisible()) {
            // Closed: nothing left running.
            if (Window->Form.GroupBox2->title() != RunCaption(0) || TLiveBlocks::Bodies() ||
                Window->Form.Timer1->isActive())
                Fail(QStringLiteral("closed, yet caption '%1', %2 running, timer %3")
                         .arg(Window->Form.GroupBox2->title())
                         .arg(TLiveBlocks::Bodies())
                         .arg(Window->Form.Timer1->isActive()));
            return;
        }
        int enabled = 0;
        for (QWidget* control : RunControls(*Window))
            enabled += control->isEnabled();
        QWidget* focus = Window->focusWidget();
        const QString focusName = focus
                                      ? focus->objectName() + ' ' + focus->metaObject()->className()
                                      : QStringLiteral("nothing");
        if (changing) {
            // A run change is under way: the focus is on the window or a
            // field, never on a control it disabled.
            if (enabled)
                return Fail(
                    QStringLiteral("%1 control(s) enabled during a run change").arg(enabled));
            if (!Window->Busy())
                return Fail(QStringLiteral("not busy during a run change"));
            if (focus && !focus->isEnabled())
                Fail(QStringLiteral("the focus on %1, disabled, during a run change")
                         .arg(focusName));
            return;
        }
        if (enabled != RunControls(*Window).size())
            return Fail(
                QStringLiteral("only %1 control(s) enabled with no run change").arg(enabled));
        if (Window->Busy())
            return Fail(QStringLiteral("busy with no run change"));
        if (!focus || focus == Window || !focus->isEnabled())
            return Fail(QStringLiteral("the focus on %1 after a run change").arg(focusName));
        // The window shows the run that stands, of as many workers as the
        // track bar shows, none more running, each made with the choices shown.
        const int32_t position = Window->Form.TrackBar1->value();
        if (Window->Form.GroupBox2->title() != RunCaption(position))
            return Fail(QStringLiteral("caption '%1' with the track bar at %2")
                            .arg(Window->Form.GroupBox2->title())
                            .arg(position));
        if (TLiveBlocks::Bodies() > position)
            return Fail(QStringLiteral("%1 workers running in a run of %2")
                            .arg(TLiveBlocks::Bodies())
                            .arg(position));
        for (const auto& [group, choice] :
             {std::pair{Window->Form.Operation, TSMP_Choice::Operation},
              {Window->Form.MemorySize, TSMP_Choice::MemorySize},
              {Window->Form.CodeType, TSMP_Choice::CodeType}})
            if (group->ItemIndex() != Window->MadeWith(choice))
                return Fail(QStringLiteral("%1 shows item %2, the run's workers run %3")
                                .arg(group->objectName())
                                .arg(group->ItemIndex())
                                .arg(Window->MadeWith(choice)));
    }

    // One action, then the next is due: at once, after a short while (which
    // may fall inside a calibration), or once the run change it began has ended.
    void Step() {
        if (!Failure.isEmpty() || Done >= Target) {
            Loop->quit();
            return;
        }
        const bool during = Window->RunChanging();
        const int wait = Pick(10);
        const int delay = wait < 3 ? 0 : wait < 8 ? Pick(40) : Pick(301);
        const bool afterwards = wait == 9;
        ++Done;
        ActionsDuringChanges += during;
        QString done = Act();
        if (!done.startsWith(QLatin1String("new window")))
            done += afterwards ? QStringLiteral(", then wait until it ends")
                               : QStringLiteral(", then %1 ms").arg(delay);
        if (during)
            done += QStringLiteral(" [during a run change]");
        Current = Log.size();
        Log << done;
        Check();
        if (afterwards)
            StepWhenSettled();
        else
            QTimer::singleShot(delay, this, &TestMonkey::Step);
    }

    // The next action once no run change is under way: the ticks carry a
    // calibration to its end.
    void StepWhenSettled() {
        if (Window->RunChanging())
            QTimer::singleShot(1, this, &TestMonkey::StepWhenSettled);
        else
            QTimer::singleShot(0, this, &TestMonkey::Step);
    }

private slots:
    void randomActions() {
        bool given = false;
        const quint32 seed = qEnvironmentVariableIntValue("SMP_MONKEY_SEED", &given);
        const quint32 used = given ? seed : std::random_device{}();
        Random.seed(used);
        bool counted = false;
        const int actions = qEnvironmentVariableIntValue("SMP_MONKEY_ACTIONS", &counted);
        // Under an emulator every action costs many times more.
        Target = counted && actions > 0                ? actions
                 : TBuiltProgram::Emulator().isEmpty() ? 2000
                                                       : 300;
        qInfo("seed %u, %d actions (replay: SMP_MONKEY_SEED=%u)", used, Target, used);

        TBoxCatcher boxes;
        Boxes = &boxes;
        Window = NewFastWindow();
        Windows = 1;
        Window->Open();
        QEventLoop loop;
        Loop = &loop;
        QTimer::singleShot(0, this, &TestMonkey::Step);
        loop.exec();
        // The last action may still have a close to complete.
        QTRY_VERIFY(Window->isVisible() || TLiveBlocks::Bodies() == 0);
        delete Window;
        Window = nullptr;
        Loop = nullptr;
        qInfo("%d actions, %d during a run change, %d close requests, %d windows", Done,
              ActionsDuringChanges, Closes, Windows);
        if (!Failure.isEmpty()) {
            std::fprintf(stderr, "Action log (seed %u):\n", used);
            for (int i = 0; i < Log.size(); ++i)
                std::fprintf(stderr, "%5d %s\n", i + 1, qPrintable(Log[i]));
            QFAIL(qPrintable(
                QStringLiteral("%1; replay with SMP_MONKEY_SEED=%2").arg(Failure).arg(used)));
        }
        QCOMPARE(Done, Target);
        QCOMPARE(TLiveBlocks::Bodies(), 0);
    }

    void memoryAfterManyRunChanges() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("a sanitizer keeps freed memory on purpose: resident memory says nothing here");
#endif
        if (!TBuiltProgram::Emulator().isEmpty())
            QSKIP("under an emulator resident memory is the emulator's");
        TTestWindow* window = NewFastWindow();
        // Each run change stands before the next: its calibration goes on at
        // the window's ticks.
        const auto settled = [window] {
            return QTest::qWaitFor([window] { return !window->RunChanging(); }, 20000);
        };
        window->Open();
        QVERIFY(settled());
        QTest::mouseClick(window->Form.MemorySize->Button(5), Qt::LeftButton); // 4096K
        QVERIFY(settled());
        QTest::mouseClick(window->Form.Operation->Button(int32_t(TSMP_Operation::MemoryHistogram)),
                          Qt::LeftButton);
        QVERIFY(settled());
        window->Form.TrackBar1->setFocus();
        double after10 = 0.0, after100 = 0.0;
        for (int change = 1; change <= 300; ++change) {
            // Between one and eight workers, and now and then another code type.
            if (change % 7 == 0)
                QTest::mouseClick(
                    window->Form.CodeType->Button(1 - window->Form.CodeType->ItemIndex()),
                    Qt::LeftButton);
            else
                QTest::keyClick(window->Form.TrackBar1, change % 2 ? Qt::Key_End : Qt::Key_Home);
            QVERIFY(settled());
            if (change == 10)
                after10 = ResidentMB();
            if (change == 100)
                after100 = ResidentMB();
        }
        const double after300 = ResidentMB();
        qInfo("resident memory after 10, 100 and 300 run changes: %.1f, %.1f, %.1f MB", after10,
              after100, after300);
        QVERIFY(window->close());
        delete window;
        QVERIFY2(after10 > 0 && after100 > 0 && after300 > 0, "no VmRSS in /proc/self/status");
        QVERIFY2(after300 - after100 < 8.0,
                 qPrintable(QStringLiteral("grew by %1 MB from 100 to 300 run changes")
                                .arg(after300 - after100)));
    }
};

int main(int argc, char** argv) {
    TSMP_Application application(argc, argv);
    TSMP_Application::setApplicationName(TSMP_Application::Title);
    TestMonkey test;
    return SMP_RunTests(test, argc, argv);
}
#include "tst_monkey.moc"
