// The parity table (SMP_ParityTable.h) run against the Qt window: each row's
// action made with real key, wheel and mouse events on the real widgets, in
// order on one window, and everything the row expects read back from what
// the window shows. The workers run 20 times faster than in the program
// (fast_window.h), so a calibration takes a fraction of a second.
#include "SMP_Application.h"
#include "SMP_ParityTable.h"
#include "fast_window.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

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

} // namespace

class TestParity : public QObject {
    Q_OBJECT

    TSMP_QtWindow* Window = nullptr;
    // Whether a timer tick came during a run change since the row began:
    // a calibration takes at least five of them.
    bool Changed = false;
    // How often the track bar was turned off since the row began: once by
    // each run change, however it came.
    int TrackBarOffs = 0;

    // The widget that holds the keyboard focus for a control: a radio
    // group's selected item, or the control itself.
    QWidget* Focusable(TSMP_ControlId id) const {
        QWidget* widget = Window->Widget(id);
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
            QWidget* widget = Window->Widget(spec.Id);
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
        QCOMPARE(Window->Controller.TaskCount(), before);
        QCOMPARE(TrackBarOffs, 0);
        QVERIFY(slider->isEnabled());
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(!slider->isSliderDown());
    }

    // The pointer moved with no button held along the slider: from end to
    // end and back to its middle.
    static void PointerOver(QSlider* slider) {
        const int y = Thumb(slider).center().y();
        for (const int x : {0, slider->width() / 4, slider->width() - 1, slider->width() / 2})
            QTest::mouseMove(slider, QPoint(x, y));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Window->TrackBar1 && event->type() == QEvent::EnabledChange &&
            !Window->TrackBar1->isEnabled())
            ++TrackBarOffs;
        return false;
    }

private slots:
    void initTestCase() {
        Window = NewFastWindow();
        Window->TrackBar1->installEventFilter(this);
        // After the window's own handler of the same tick.
        connect(Window->Timer1, &QTimer::timeout, this, [this] {
            if (Window->Controller.Changing())
                Changed = true;
        });
    }

    void cleanupTestCase() {
        // The filter reads the window, whose own part is gone before its
        // children are destroyed.
        Window->TrackBar1->removeEventFilter(this);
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
        QVERIFY2(row.Action == A::Shown || Window->isVisible(), "the window has closed before");

        if (row.StartPosition != 0 && Window->TrackBar1->value() != row.StartPosition) {
            Window->TrackBar1->setValue(row.StartPosition);
            QTRY_VERIFY_WITH_TIMEOUT(!Window->Controller.Changing(), Bound); // the run stands
            QCOMPARE(Window->Controller.TaskCount(), row.StartPosition);
        }
        QWidget* target = Window->Widget(row.Target);
        if (row.Action != A::Shown && row.Action != A::ClickItem) {
            target->setFocus(Qt::OtherFocusReason);
            QCOMPARE(QApplication::focusWidget(), target);
        }
        Changed = false;
        TrackBarOffs = 0;

        switch (row.Action) {
        case A::Shown:
            Window->Open();
            QVERIFY(!Window->isVisible()); // not before the first run stands
            QTRY_VERIFY_WITH_TIMEOUT(!Window->Controller.Changing(), Bound);
            QVERIFY(Window->isVisible());
            Window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Window));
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
            Drag(Window->TrackBar1, row.Action == A::DragToRight);
            if (QTest::currentTestFailed())
                return;
            break;
        case A::PointerOver:
            PointerOver(Window->TrackBar1);
            break;
        case A::ClickChannel: {
            const QPoint thumb = Thumb(Window->TrackBar1).center();
            QTest::mouseClick(Window->TrackBar1, Qt::LeftButton, Qt::NoModifier,
                              QPoint((thumb.x() + Window->TrackBar1->width()) / 2, thumb.y()));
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
            QSignalSpy shown(Window->Timer1, &QTimer::timeout);
            QVERIFY(shown.wait(Bound));
            const QString rate = edit->text();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QCOMPARE(edit->text(), typed);
            QSignalSpy tick(Window->Timer1, &QTimer::timeout);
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
            const auto close = connect(Window->Timer1, &QTimer::timeout, this, [&] {
                if (Window->Controller.Changing() && closedAtOnce.isEmpty())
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
        QTRY_VERIFY_WITH_TIMEOUT(!Window->Controller.Changing(), Bound);
        QCOMPARE(Changed, expected.RunChange);
        // An action on the track bar is one run change at most: a key, a
        // notch, a whole drag.
        if (row.Target == TSMP_ControlId::TrackBar1 && row.Action != A::CloseDuringCalibration)
            QCOMPARE(TrackBarOffs, expected.RunChange ? 1 : 0);

        if (!expected.Open) {
            QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), Bound);
            QCOMPARE(Window->Controller.TaskCount(), 0);
            QCOMPARE(TLiveBlocks::Bodies(), 0);
            QVERIFY(!Window->Timer1->isActive());
            return;
        }
        QVERIFY(Window->isVisible());
        const TSMP_ParityRun& run = row.RunOn(TSMP_ParityPlatform::Qt);
        QCOMPARE(Window->TrackBar1->value(), run.Position);
        QCOMPARE(Window->Controller.TaskCount(), run.Position);
        QCOMPARE(Window->GroupBox2->title(), QString::fromUtf8(run.RunCaption));
        const std::pair<TSMP_RadioGroup*, int32_t> selections[] = {
            {Window->Operation, expected.Selected.Operation},
            {Window->MemorySize, expected.Selected.MemorySize},
            {Window->CodeType, expected.Selected.CodeType}};
        for (const auto& [group, selected] : selections)
            QCOMPARE(group->ItemIndex(), selected);
        QCOMPARE(Window->Controller.Selected(TSMP_Choice::Operation), expected.Selected.Operation);
        QCOMPARE(Window->Controller.Selected(TSMP_Choice::MemorySize),
                 expected.Selected.MemorySize);
        QCOMPARE(Window->Controller.Selected(TSMP_Choice::CodeType), expected.Selected.CodeType);
        QCOMPARE(Name(QApplication::focusWidget()), Name(Focusable(expected.Focus)));
        for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
            QVERIFY(Window->Widget(id)->isEnabled());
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
