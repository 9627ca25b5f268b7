// The parity table (SMP_ParityTable.h) run against the Qt window: each row's
// action made with real key, wheel and mouse events on the real widgets, in
// order on one window, and everything the row expects read back from what
// the window shows. The workers run 20 times faster than in the program
// (fast_window.h), so a calibration takes a fraction of a second. On an X
// server (QT_QPA_PLATFORM=xcb, built with SMP_XDOTOOL) the presses on the
// track bar's channel and the pointer over it are the X server's own
// pointer, moved and pressed by xdotool.
#include "SMP_Application.h"
#include "SMP_ParityTable.h"
#include "fast_window.h"

#include <QHoverEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

using A = TSMP_ParityAction;

// The key of a key action.
Qt::Key KeyOf(TSMP_ParityAction action) {
    switch (action) {
    case A::KeyEnter:
        return Qt::Key_Return;
    case A::KeyEscape:
        return Qt::Key_Escape;
    case A::KeyEnd:
        return Qt::Key_End;
    case A::KeyHome:
        return Qt::Key_Home;
    case A::KeyLeft:
        return Qt::Key_Left;
    case A::KeyRight:
        return Qt::Key_Right;
    case A::KeyPageUp:
        return Qt::Key_PageUp;
    case A::KeyPageDown:
        return Qt::Key_PageDown;
    case A::KeyUp:
        return Qt::Key_Up;
    case A::KeyDown:
        return Qt::Key_Down;
    default:
        return Qt::Key_unknown;
    }
}

// Bounds of the waits: a fast calibration takes well under a second.
constexpr int Bound = 10000;
// A press held on a slider repeats its step after 500 ms, then every 50 ms
// (QAbstractSlider's own times): long enough for two repeats to have come.
constexpr int RepeatSpan = 650;

// The X server's pointer, where the test runs on one and has xdotool.
bool RealPointer() {
#ifdef SMP_XDOTOOL
    return QGuiApplication::platformName() == QLatin1String("xcb");
#else
    return false;
#endif
}

// xdotool with these commands; true once it has made them.
bool Xdotool(const QStringList& commands) {
#ifdef SMP_XDOTOOL
    return QProcess::execute(QStringLiteral(SMP_XDOTOOL), commands) == 0;
#else
    Q_UNUSED(commands);
    return false;
#endif
}

} // namespace

class TestParity : public QObject {
    Q_OBJECT

    TTestWindow* Window = nullptr;
    // Whether a timer tick came during a run change since the row began:
    // a calibration takes at least five of them.
    bool Changed = false;
    // How often the track bar was turned off since the row began: once by
    // each run change, however it came.
    int TrackBarOffs = 0;
    // Where the track bar last saw the pointer move over it.
    QPoint LastHover;

    // The widget that holds the keyboard focus for a control: a radio
    // group's selected item, or the control itself.
    QWidget* Focusable(TSMP_ControlId id) const {
        QWidget* widget = Window->Form.Widget(id);
        if (auto* group = qobject_cast<TSMP_RadioGroup*>(widget))
            return group->Button(group->ItemIndex());
        return widget;
    }

    static QString Name(const QWidget* widget) {
        if (!widget)
            return QStringLiteral("(none)");
        const QWidget* parent = widget->parentWidget();
        return qobject_cast<const TSMP_RadioGroup*>(parent)
                   ? parent->objectName() + "/" +
                         static_cast<const QAbstractButton*>(widget)->text()
                   : widget->objectName();
    }

    // The captions and items of every control, as the form has them; the
    // run's caption in GroupBox2.
    void CheckTexts(const QString& runCaption) {
        for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
            QWidget* widget = Window->Form.Widget(spec.Id);
            const QString caption =
                spec.Id == TSMP_ControlId::GroupBox2 ? runCaption : QString::fromUtf8(spec.Caption);
            if (auto* group = qobject_cast<TSMP_RadioGroup*>(widget)) {
                QCOMPARE(group->title(), caption);
                QStringList items;
                for (int32_t i = 0; i < spec.ItemCount; ++i)
                    items << QString::fromUtf8(spec.Items[i]);
                QCOMPARE(group->Items(), items);
                for (int32_t i = 0; i < spec.ItemCount; ++i)
                    QCOMPARE(group->Button(i)->text(), items.at(i));
            } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
                QCOMPARE(box->title(), caption);
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), caption);
            }
        }
    }

    // Tab from Edit1 round the window and back, then Shift+Tab.
    void CheckTabOrder() {
        const auto& order = TSMP_Parity::TabOrder;
        const int count = static_cast<int>(std::size(order));
        QCOMPARE(QApplication::focusWidget(), Focusable(order[0]));
        for (int i = 1; i <= count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(Name(QApplication::focusWidget()), Name(Focusable(order[i % count])));
        }
        for (int i = count - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Name(QApplication::focusWidget()), Name(Focusable(order[i])));
        }
    }

    // A notch of the wheel over the middle of a control.
    static void Wheel(QWidget* widget, int delta) {
        const QPoint centre = widget->rect().center();
        QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &wheel);
    }

    // The thumb's place in the slider, as its style draws it.
    static QRect Thumb(const QSlider* slider) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.subControls = QStyle::SC_All;
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        option.upsideDown =
            slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                               slider);
    }

    // A press on the thumb, the pointer moved in steps to one end of the
    // slider, and the release there. Until the release the thumb follows
    // the pointer and nothing else happens.
    void Drag(QSlider* slider, bool toRight) {
        const QPoint from = Thumb(slider).center();
        const QPoint to(toRight ? slider->width() - 1 : 0, from.y());
        const int before = slider->value();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        QVERIFY(slider->isSliderDown());
        constexpr int Steps = 12;
        for (int step = 1; step <= Steps; ++step)
            QTest::mouseMove(slider, from + (to - from) * step / Steps);
        QCOMPARE(slider->sliderPosition(), toRight ? slider->maximum() : slider->minimum());
        QCOMPARE(slider->value(), before);
        QVERIFY(!Window->RunChanging());
        QCOMPARE(Window->Form.GroupBox2->title(), RunCaption(before));
        QCOMPARE(TrackBarOffs, 0);
        QVERIFY(slider->isEnabled());
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(!slider->isSliderDown());
    }

    // The pointer moved with no button held along the slider: from end to
    // end and back to its middle.
    void PointerOver(QSlider* slider) {
        const int y = Thumb(slider).center().y();
        const int xs[] = {0, slider->width() / 4, slider->width() - 1, slider->width() / 2};
        if (!RealPointer()) {
            for (const int x : xs)
                QTest::mouseMove(slider, QPoint(x, y));
            return;
        }
        QStringList moves;
        for (const int x : xs) {
            const QPoint global = slider->mapToGlobal(QPoint(x, y));
            moves << "mousemove" << QString::number(global.x()) << QString::number(global.y());
        }
        LastHover = {};
        QVERIFY(Xdotool(moves));
        // The slider has seen the pointer where it was left.
        QTRY_COMPARE_WITH_TIMEOUT(LastHover, QPoint(xs[3], y), Bound);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Window->Form.TrackBar1 && event->type() == QEvent::HoverMove)
            LastHover = static_cast<QHoverEvent*>(event)->position().toPoint();
        if (watched == Window->Form.TrackBar1 && event->type() == QEvent::EnabledChange &&
            !Window->Form.TrackBar1->isEnabled())
            ++TrackBarOffs;
        return false;
    }

    void NewWindow() {
        if (Window) {
            // The filter reads the window, whose own part is gone before its
            // children are destroyed.
            Window->Form.TrackBar1->removeEventFilter(this);
            delete Window;
        }
        Window = NewFastWindow();
        Window->Form.TrackBar1->installEventFilter(this);
        // After the window's own handler of the same tick.
        connect(Window->Form.Timer1, &QTimer::timeout, this, [this] {
            if (Window->RunChanging())
                Changed = true;
        });
    }

    // A window opened, its first run standing, shown and active.
    void Show() {
        Window->Open();
        QVERIFY(!Window->isVisible()); // not before the first run stands
        QTRY_VERIFY_WITH_TIMEOUT(!Window->RunChanging(), Bound);
        QVERIFY(Window->isVisible());
        Window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Window));
    }

    // A press of `button` at `at` in the slider, held until `held` holds;
    // Release() lets it go. With the X server's pointer, or as Qt's own
    // events. Whatever the press starts happens before the release, which
    // goes to the slider as it is then, off or on.
    void Press(QSlider* slider, Qt::MouseButton button, QPoint at,
               const std::function<bool()>& held) {
        if (RealPointer()) {
            const QPoint global = slider->mapToGlobal(at);
            QVERIFY(Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()),
                             "mousedown", ButtonNumber(button)}));
        } else {
            QTest::mousePress(slider, button, Qt::NoModifier, at);
        }
        QTRY_VERIFY_WITH_TIMEOUT(held(), Bound);
    }
    void Release(QSlider* slider, Qt::MouseButton button, QPoint at) {
        if (RealPointer()) {
            QVERIFY(Xdotool({"mouseup", ButtonNumber(button)}));
            // The release reached the slider: no press of it is left.
            QTRY_VERIFY_WITH_TIMEOUT(!Window->Form.TrackBar1->Paging() && !slider->isSliderDown(),
                                     Bound);
        } else {
            QTest::mouseRelease(slider, button, Qt::NoModifier, at);
        }
    }
    static QString ButtonNumber(Qt::MouseButton button) {
        return button == Qt::LeftButton ? QStringLiteral("1") : QStringLiteral("2");
    }

    // A click on the channel in a real pointer's order; then the time a
    // repeat of the press would take to come, in which nothing more happens.
    void ClickAt(QSlider* slider, Qt::MouseButton button, QPoint at) {
        const int before = slider->sliderPosition();
        const int offsBefore = TrackBarOffs;
        // The press taken: the thumb has moved, or a run change has begun.
        Press(slider, button, at,
              [&] { return slider->sliderPosition() != before || TrackBarOffs != offsBefore; });
        if (QTest::currentTestFailed())
            return;
        Release(slider, button, at);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!Window->RunChanging(), Bound);
        const int after = slider->value();
        QTest::qWait(RepeatSpan);
        QCOMPARE(slider->value(), after);
        QCOMPARE(TrackBarOffs, 1);
    }

private slots:
private slots:
    void initTestCase() { NewWindow(); }

    void cleanupTestCase() {
        Window->Form.TrackBar1->removeEventFilter(this);
        delete Window;
        QCOMPARE(TLiveBlocks::Bodies(), 0);
    }

    void rows_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < TSMP_Parity::RowCount; ++i)
            QTest::newRow(TSMP_Parity::Rows[i].Name) << static_cast<int>(i);
    }
    void rows() {
        QFETCH(int, index);
        const TSMP_ParityRow& row = TSMP_Parity::Rows[index];
        const TSMP_ParityExpected& expected = row.Expected;
        if (row.Action != A::Shown && !Window->isVisible()) {
            // The row before closed the window: a new one.
            NewWindow();
            Show();
            if (QTest::currentTestFailed())
                return;
        }

        if (row.StartPosition != 0 && Window->Form.TrackBar1->value() != row.StartPosition) {
            Window->Form.TrackBar1->setValue(row.StartPosition);
            QTRY_VERIFY_WITH_TIMEOUT(!Window->RunChanging(), Bound); // the run stands
            QCOMPARE(Window->Form.GroupBox2->title(), RunCaption(row.StartPosition));
        }
        QWidget* target = Window->Form.Widget(row.Target);
        if (row.Action != A::Shown && row.Action != A::ClickItem) {
            target->setFocus(Qt::OtherFocusReason);
            QCOMPARE(QApplication::focusWidget(), target);
        }
        Changed = false;
        TrackBarOffs = 0;

        switch (row.Action) {
        case A::Shown:
            Show();
            if (QTest::currentTestFailed())
                return;
            Changed = false;
            CheckTexts(QString::fromUtf8(row.RunOn(TSMP_ParityPlatform::Qt).RunCaption));
            CheckTabOrder();
            break;
        case A::WheelAway:
        case A::WheelToward:
            Wheel(target, row.Action == A::WheelAway ? 120 : -120);
            break;
        case A::DragToRight:
        case A::DragToLeft:
            Drag(Window->Form.TrackBar1, row.Action == A::DragToRight);
            if (QTest::currentTestFailed())
                return;
            break;
        case A::PointerOver:
            PointerOver(Window->Form.TrackBar1);
            break;
        case A::ClickChannel:
        case A::ClickChannelLeft: {
            QSlider* slider = Window->Form.TrackBar1;
            const QPoint thumb = Thumb(slider).center();
            const int end = row.Action == A::ClickChannel ? slider->width() : 0;
            ClickAt(slider, Qt::LeftButton, QPoint((thumb.x() + end) / 2, thumb.y()));
            if (QTest::currentTestFailed())
                return;
            break;
        }
        case A::MiddleClickChannel: {
            QSlider* slider = Window->Form.TrackBar1;
            ClickAt(slider, Qt::MiddleButton,
                    QPoint(slider->width() - 2, Thumb(slider).center().y()));
            if (QTest::currentTestFailed())
                return;
            break;
        }
        case A::HoldChannel: {
            // Held until the thumb stands under the pointer, which it has
            // reached a page at a time; nothing else has happened by then.
            QSlider* slider = Window->Form.TrackBar1;
            const int before = slider->value();
            const QPoint at(slider->width() - 2, Thumb(slider).center().y());
            Press(slider, Qt::LeftButton, at, [&] { return Thumb(slider).contains(at); });
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(slider->sliderPosition(), slider->maximum());
            QVERIFY(!Window->RunChanging());
            QCOMPARE(Window->Form.GroupBox2->title(), RunCaption(before));
            QCOMPARE(TrackBarOffs, 0);
            QVERIFY(slider->isEnabled());
            // Held on: the thumb stays under the pointer.
            QTest::qWait(RepeatSpan);
            QCOMPARE(slider->sliderPosition(), slider->maximum());
            QCOMPARE(TrackBarOffs, 0);
            Release(slider, Qt::LeftButton, at);
            break;
        }
        case A::ClickItem: {
            auto* group = qobject_cast<TSMP_RadioGroup*>(target);
            QVERIFY(group);
            QTest::mouseClick(group->Button(row.Item), Qt::LeftButton);
            break;
        }
        case A::TypeText: {
            auto* edit = qobject_cast<QLineEdit*>(target);
            QVERIFY(edit);
            const QString typed = QString::fromUtf8(row.Text);
            // The rate shown by a tick, then typed over.
            QSignalSpy shown(Window->Form.Timer1, &QTimer::timeout);
            QVERIFY(shown.wait(Bound));
            const QString rate = edit->text();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QCOMPARE(edit->text(), typed);
            QSignalSpy tick(Window->Form.Timer1, &QTimer::timeout);
            QVERIFY(tick.wait(Bound));
            QCOMPARE(edit->text() != typed, expected.TypedTextReplaced);
            if (expected.TypedTextReplaced) {
                // The rate text took its place.
                const QRegularExpression rates(QStringLiteral(
                    "^[0-9]{1,3}(,[0-9]{3})* = [0-9]{1,3}(,[0-9]{3})*\\.[0-9] MB/S$"));
                QVERIFY2(rates.match(rate).hasMatch(), qPrintable(rate));
                QVERIFY2(rates.match(edit->text()).hasMatch(), qPrintable(edit->text()));
            }
            break;
        }
        case A::CloseDuringCalibration: {
            // The close box, at the first tick of the calibration.
            QList<bool> closedAtOnce;
            const auto close = connect(Window->Form.Timer1, &QTimer::timeout, this, [&] {
                if (Window->RunChanging() && closedAtOnce.isEmpty())
                    closedAtOnce << Window->close();
            });
            QTest::keyClick(target, Qt::Key_Right);
            QTRY_VERIFY_WITH_TIMEOUT(!closedAtOnce.isEmpty(), Bound);
            disconnect(close);
            QCOMPARE(closedAtOnce, QList<bool>{true});
            break;
        }
        case A::KeyEnter:
            // The main keyboard's Enter and the keypad's alike.
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            break;
        default:
            QVERIFY(KeyOf(row.Action) != Qt::Key_unknown);
            QTest::keyClick(target, KeyOf(row.Action));
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Window->RunChanging(), Bound);
        const bool changes = row.ChangesOn(TSMP_ParityPlatform::Qt);
        QCOMPARE(Changed, changes);
        // An action on the track bar is one run change at most: a key, a
        // notch, a whole drag.
        if (row.Target == TSMP_ControlId::TrackBar1 && row.Action != A::CloseDuringCalibration)
            QCOMPARE(TrackBarOffs, changes ? 1 : 0);

        if (!expected.Open) {
            QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), Bound);
            QCOMPARE(Window->Form.GroupBox2->title(), RunCaption(0));
            QCOMPARE(TLiveBlocks::Bodies(), 0);
            QVERIFY(!Window->Form.Timer1->isActive());
            return;
        }
        QVERIFY(Window->isVisible());
        const TSMP_ParityRun& run = row.RunOn(TSMP_ParityPlatform::Qt);
        QCOMPARE(Window->Form.TrackBar1->value(), run.Position);
        QCOMPARE(Window->Form.GroupBox2->title(), QString::fromUtf8(run.RunCaption));
        // Every worker of the run has started.
        QTRY_COMPARE_WITH_TIMEOUT(TLiveBlocks::Bodies(), run.Position, Bound);
        const std::pair<TSMP_RadioGroup*, int32_t> selections[] = {
            {Window->Form.Operation, expected.Selected.Operation},
            {Window->Form.MemorySize, expected.Selected.MemorySize},
            {Window->Form.CodeType, expected.Selected.CodeType}};
        for (const auto& [group, selected] : selections)
            QCOMPARE(group->ItemIndex(), selected);
        // The run's workers run the choices shown.
        QCOMPARE(Window->MadeWith(TSMP_Choice::Operation), expected.Selected.Operation);
        QCOMPARE(Window->MadeWith(TSMP_Choice::MemorySize), expected.Selected.MemorySize);
        QCOMPARE(Window->MadeWith(TSMP_Choice::CodeType), expected.Selected.CodeType);
        QCOMPARE(Name(QApplication::focusWidget()), Name(Focusable(expected.Focus)));
        for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
            QVERIFY(Window->Form.Widget(id)->isEnabled());
        QVERIFY(!Window->Busy());
    }
};

int main(int argc, char** argv) {
    TSMP_Application application(argc, argv);
    TSMP_Application::setApplicationName(TSMP_Application::Title);
    TestParity test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_parity.moc"
