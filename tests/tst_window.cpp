// The test window on the offscreen platform: its controls at the form's
// places with the form's settings, what assistive technology is told, its
// texts and captions whole, the close icon, centring, the focus through a
// run change, and a few run changes made through its controls from end to
// end. The user's actions that every window must answer alike (keys, wheel,
// clicks, Enter and Esc, tab order, a close during a calibration) are the
// parity table's, run by tst_parity. The run controller's own rules
// (calibration, a count repeated, closing during a calibration, a worker the
// system refuses, the texts of the rates) are tested on the core with a
// window of its own (tst_controller).
#include "SMP_Application.h"
#include "SMP_QtFit.h"
#include "SMP_QtWindow.h"
#include "SMP_RadioGroup.h"
#include "box_catcher.h"
#include "live_blocks.h"
#include "window_controls.h"

#include <QAccessible>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

// A control's settings in one line, so the layout can be one table.
QString Describe(QWidget* control) {
    if (auto* bar = qobject_cast<QProgressBar*>(control))
        return QString("range %1..%2 at %3")
            .arg(bar->minimum())
            .arg(bar->maximum())
            .arg(bar->value());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return QString("%1 '%2'").arg(edit->isReadOnly() ? "read-only" : "editable", edit->text());
    if (auto* button = qobject_cast<QPushButton*>(control))
        return QString("'%1'%2%3")
            .arg(button->text(), button->isDefault() ? " default" : "",
                 button->autoDefault() ? " auto-default" : "");
    if (auto* slider = qobject_cast<QSlider*>(control))
        return QString("%1 range %2..%3 at %4 page %5 ticks %6 every %7")
            .arg(slider->orientation() == Qt::Horizontal ? "horizontal" : "vertical")
            .arg(slider->minimum())
            .arg(slider->maximum())
            .arg(slider->value())
            .arg(slider->pageStep())
            .arg(slider->tickPosition() == QSlider::TicksBothSides ? "both" : "other")
            .arg(slider->tickInterval());
    if (auto* group = qobject_cast<TSMP_RadioGroup*>(control))
        return QString("'%1' %2 column(s) [%3] at %4")
            .arg(group->title())
            .arg(group->Columns())
            .arg(group->Items().join('|'))
            .arg(group->ItemIndex());
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return QString("'%1'").arg(box->title());
    return "?";
}

// What each timer tick of a run change left on screen, recorded right after
// the window's own handler.
struct TTick {
    bool TrackBarEnabled;
    bool Busy;
    QString Edit1, Edit2;
};

// Records the ticks that come while the window's run changes; `during`, when
// given, runs at each of them.
class TChangeTicks : public QObject {
public:
    explicit TChangeTicks(TTestWindow& window, std::function<void()> during = {}) {
        connect(window.Form.Timer1, &QTimer::timeout, this, [&window, this, during] {
            if (!window.RunChanging())
                return;
            Ticks.append({window.Form.TrackBar1->isEnabled(), window.Busy(),
                          window.Form.Edit1->text(), window.Form.Edit2->text()});
            if (during)
                during();
        });
    }
    QList<TTick> Ticks;
};

// The run controller's name for a radio group.
TSMP_Choice ChoiceOf(const TTestWindow& window, const TSMP_RadioGroup* group) {
    return group == window.Form.Operation    ? TSMP_Choice::Operation
           : group == window.Form.MemorySize ? TSMP_Choice::MemorySize
                                             : TSMP_Choice::CodeType;
}

// The width a line edit has for its text: inside its frame and its fixed
// horizontal margin of 2 pixels each side, less the text margins.
int TextWidth(QLineEdit* edit) {
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
}

// The longest rate texts the window can show, in one layout of separators.
QString LongestBytes(const TSMP_Separators& separators) {
    const double bytes = 42949672960.0; // 8 workers at 5 GiB/s each
    return QString::fromStdString(
        TSMP_Text::FloatToStrF(bytes, TSMP_Text::ffNumber, 12, 0, separators) + " = " +
        TSMP_Text::FloatToStrF(bytes / 1048576, TSMP_Text::ffNumber, 12, 1, separators) + " MB/S");
}

// The run change under way has ended, its calibration carried on by the
// window's ticks; false when it has not within the bound.
bool Settled(const TTestWindow& window) {
    return QTest::qWaitFor([&window] { return !window.RunChanging(); }, 20000);
}

// A key pressed where the keyboard focus is; the focus once the run change
// the key made has ended.
QWidget* Press(TTestWindow& window, Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    return Settled(window) ? QApplication::focusWidget() : nullptr;
}

// A window opened, its first run standing, shown and active.
bool ShowActive(TTestWindow& window) {
    window.Open();
    if (!Settled(window) || !window.isVisible())
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

    TTestWindow* Window = nullptr; // shown once, shared by the tests of a running window

private slots:
    // Each control in its parent, at its place, with its settings: the
    // layout as designed, written out here rather than read from the form
    // the window is made from, so a slip in the form shows. A track bar's
    // steps and ticks and a button that is not the default are the window's
    // own settings of those kinds.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("settings");
        const struct {
            const char* Name;
            const char* Class;
            const char* Parent;
            QRect Geometry;
            const char* Settings;
        } designed[] = {
            {"GroupBox1", "QGroupBox", "SMPTest", {8, 0, 353, 49}, "'Processing Speed'"},
            {"ProgressBar1", "QProgressBar", "GroupBox1", {8, 16, 209, 21}, "range 0..100 at 100"},
            {"Edit1", "QLineEdit", "GroupBox1", {224, 16, 121, 21}, "read-only ''"},
            {"CloseButton", "QPushButton", "SMPTest", {232, 312, 75, 25}, "'&Close' auto-default"},
            {"GroupBox2", "QGroupBox", "SMPTest", {8, 56, 353, 73}, "'Run 1 Task'"},
            {"TrackBar1",
             "TSMP_QtTrackBar",
             "GroupBox2",
             {8, 16, 337, 45},
             "horizontal range 1..8 at 1 page 1 ticks both every 1"},
            {"Operation",
             "TSMP_RadioGroup",
             "SMPTest",
             {8, 136, 169, 161},
             "'Operation' 1 column(s) [Sine Calculation|Memory Read|Memory Write|"
             "Memory Read/Write|Memory Histogram|Memory Threshold] at 0"},
            {"MemorySize",
             "TSMP_RadioGroup",
             "SMPTest",
             {192, 192, 169, 105},
             "'Memory Size' 2 column(s) [128K|256K|512K|1024K|2048K|4096K] at 3"},
            {"GroupBox3", "QGroupBox", "SMPTest", {192, 136, 169, 49}, "'Total Bytes Per Second'"},
            {"Edit2", "QLineEdit", "GroupBox3", {8, 16, 153, 21}, "editable ''"},
            {"CodeType",
             "TSMP_RadioGroup",
             "SMPTest",
             {8, 304, 169, 41},
             "'Code Type' 2 column(s) [Assembly|C++] at 0"},
        };
        for (const auto& control : designed)
            QTest::newRow(control.Name) << control.Name << control.Class << control.Parent
                                        << control.Geometry << QString::fromUtf8(control.Settings);
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, settings);
        TSMP_QtWindow window; // not shown: no run yet
        auto* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), className);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(Describe(control), settings);
    }

    // Each radio group's items where the form's rule puts them, below the
    // caption in the window's font.
    void radioItems() {
        TTestWindow window; // not shown: no run yet
        for (const TSMP_ControlSpec& spec : TSMP_Form::Controls) {
            if (spec.Kind != TSMP_ControlKind::RadioGroup)
                continue;
            auto* group = qobject_cast<TSMP_RadioGroup*>(window.Form.Widget(spec.Id));
            QVERIFY(group);
            // The items are placed when the group gets its size, as on showing.
            QResizeEvent resize(group->size(), group->size());
            QCoreApplication::sendEvent(group, &resize);
            for (int32_t i = 0; i < spec.ItemCount; ++i) {
                const TSMP_Rect want =
                    TSMP_Form::ItemRect(spec.Id, i, TSMP_RadioGroup::CaptionHeight);
                QCOMPARE(group->Button(i)->geometry(),
                         QRect(want.Left, want.Top, want.Width, want.Height));
            }
        }
    }

    void windowAndTimer() {
        TTestWindow window;
        // The caption, client area and tick as designed.
        const QSize client(370, 353);
        QCOMPARE(window.windowTitle(), QString("Symmetrical Multi-Processing Test"));
        QCOMPARE(window.minimumSize(), client);
        QCOMPARE(window.maximumSize(), client);
        QCOMPARE(window.font().pixelSize(), 11);
        QCOMPARE(window.objectName(), QString("SMPTest"));
        auto* timer = window.findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 250);
        QVERIFY(!timer->isActive());
        // No run yet: no worker made, no run caption shown.
        QCOMPARE(window.WorkersMade(), 0);
        QVERIFY(window.Captions.isEmpty());
        QVERIFY(!window.Busy());
    }

    // The fonts a desktop is likely to give "Sans Serif": the one this machine
    // resolves, and each of the usual families this machine has.
    void numbersAreWhole_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        const TSMP_Separators point{".", ","};
        const TSMP_Separators comma{",", "."};
        const TSMP_Separators narrowSpace{",", "\u202F"};
        QTest::newRow("Edit2 100 MB/s") << "Edit2"
                                        << "104,857,600 = 100.0 MB/S";
        QTest::newRow("Edit2 1,346 MB/s") << "Edit2"
                                          << "1,411,383,296 = 1,346.0 MB/S";
        QTest::newRow("Edit2 longest '.' ','") << "Edit2" << LongestBytes(point);
        QTest::newRow("Edit2 longest ',' '.'") << "Edit2" << LongestBytes(comma);
        QTest::newRow("Edit2 longest ',' U+202F") << "Edit2" << LongestBytes(narrowSpace);
        QTest::newRow("Edit2 waiting") << "Edit2"
                                       << "Please wait...";
        QTest::newRow("Edit1 longest") << "Edit1"
                                       << "13333333 = 800%";
        QTest::newRow("Edit1 waiting") << "Edit1"
                                       << "Please wait...";
    }
    void numbersAreWhole() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TSMP_QtWindow window;
        auto* edit = window.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const int width = TextWidth(edit);
        QList<QFont> fonts{edit->font()};
        for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans"}) {
            if (!QFontDatabase::hasFamily(family))
                continue;
            QFont font(family);
            font.setPixelSize(11);
            fonts << TSMP_QtFit::NumberFont(font);
        }
        for (const QFont& font : fonts) {
            // The line edit scrolls its text once text and cursor need more.
            const int needed = QFontMetrics(font).horizontalAdvance(text) + 1;
            qInfo("%s: '%s' needs %d of %d px in %s", qPrintable(field), qPrintable(text), needed,
                  width, qPrintable(QFontInfo(font).family()));
            QVERIFY2(needed <= width, qPrintable(QFontInfo(font).family()));
        }
        // The field itself, painted with the cursor at the end, still shows
        // the first character at its left edge: it has not scrolled.
        edit->setText(text);
        edit->setCursorPosition(static_cast<int>(text.size()));
        edit->grab();
        const int left =
            edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) + 2;
        QCOMPARE(edit->cursorPositionAt(QPoint(left, edit->height() / 2)), 0);
    }

    void captionsAndItemsAreWhole() {
        TTestWindow window;
        QStringList cut;
        // Group box captions, the longest task count included.
        window.Form.GroupBox2->setTitle("Run 8 Task(s)");
        for (QGroupBox* box : window.findChildren<QGroupBox*>()) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.textAlignment = box->alignment();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            option.lineWidth = 1;
            const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            if (!box->rect().contains(label))
                cut << box->title();
        }
        for (TSMP_RadioGroup* group :
             {window.Form.Operation, window.Form.MemorySize, window.Form.CodeType}) {
            // The items are placed when the group gets its size, as on showing.
            QResizeEvent resize(group->size(), group->size());
            QCoreApplication::sendEvent(group, &resize);
            for (int i = 0; i < group->Items().size(); ++i) {
                // The text's room: the item beside its indicator.
                QRadioButton* item = group->Button(i);
                QStyleOptionButton option;
                option.initFrom(item);
                option.text = item->text();
                const int room = item->style()
                                     ->subElementRect(QStyle::SE_RadioButtonContents, &option, item)
                                     .width();
                const int needed = item->fontMetrics().horizontalAdvance(item->text());
                qInfo("%s needs %d of %d px", qPrintable(item->text()), needed, room);
                if (needed > room)
                    cut << item->text();
            }
        }
        // The close button: its margins, glyph, the gap after it and its text.
        QPushButton* close = window.Form.CloseButton;
        const int margin = close->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, close);
        const int frame = close->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, close);
        const int needed = 2 * (margin + frame) + close->iconSize().width() + 4 +
                           close->fontMetrics().horizontalAdvance("Close");
        qInfo("Close needs %d of %d px", needed, close->width());
        if (needed > close->width())
            cut << close->text();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    void accessibleNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        for (const TSMP_ControlSpec& spec : TSMP_Form::Controls)
            if (*spec.AccessibleName)
                QTest::newRow(spec.Name) << spec.Name << QString::fromUtf8(spec.AccessibleName)
                                         << QString::fromUtf8(spec.AccessibleDescription);
    }
    void accessibleNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        TSMP_QtWindow window;
        QAccessibleInterface* spoken =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(control));
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), name);
        QCOMPARE(spoken->text(QAccessible::Description), description);
    }

    void accessibleValuesAndStates() {
        TTestWindow window;
        {
            // A value that is not the first: set without starting workers.
            const QSignalBlocker quiet(window.Form.TrackBar1);
            window.Form.TrackBar1->setValue(2);
        }
        QAccessibleInterface* trackBar =
            QAccessible::queryAccessibleInterface(window.Form.TrackBar1);
        QVERIFY(trackBar && trackBar->valueInterface());
        QCOMPARE(trackBar->valueInterface()->currentValue().toInt(), 2);
        QCOMPARE(trackBar->text(QAccessible::Name), window.Form.TrackBar1->accessibleName());
        for (int i = 0; i < window.Form.MemorySize->Items().size(); ++i) {
            QAccessibleInterface* item =
                QAccessible::queryAccessibleInterface(window.Form.MemorySize->Button(i));
            QVERIFY(item);
            QCOMPARE(item->text(QAccessible::Name), window.Form.MemorySize->Items().at(i));
            QCOMPARE(bool(item->state().checked), window.Form.MemorySize->Items().at(i) == "1024K");
        }
    }

    // Light, dark and high-contrast colours: the Close button's cross is
    // drawn in the button's text colour, enabled and disabled, unless the
    // icon theme has its own. With SMP_SCREENSHOTS set to a folder, the
    // window is saved there in each.
    void closeIconFollowsThePalette_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("button");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("disabledText");
        QTest::newRow("light") << QColor("#efefef") << QColor("#efefef") << QColor("#000000")
                               << QColor("#bebebe");
        QTest::newRow("dark") << QColor("#2e2e2e") << QColor("#353535") << QColor("#eeeeec")
                              << QColor("#7f7f7f");
        QTest::newRow("high contrast")
            << QColor("#000000") << QColor("#000000") << QColor("#ffff00") << QColor("#808000");
    }
    void closeIconFollowsThePalette() {
        QFETCH(QColor, window);
        QFETCH(QColor, button);
        QFETCH(QColor, text);
        QFETCH(QColor, disabledText);
        TTestWindow test;
        QPalette colours = test.palette();
        colours.setColor(QPalette::Window, window);
        colours.setColor(QPalette::Base, window);
        colours.setColor(QPalette::Button, button);
        for (const QPalette::ColorRole role :
             {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
            colours.setColor(QPalette::Active, role, text);
            colours.setColor(QPalette::Inactive, role, text);
            colours.setColor(QPalette::Disabled, role, disabledText);
        }
        test.setPalette(colours);
        if (const QString folder = qEnvironmentVariable("SMP_SCREENSHOTS"); !folder.isEmpty())
            test.grab().save(QDir(folder).filePath(
                QStringLiteral("close-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
        const QIcon icon = test.Form.CloseButton->icon();
        if (QIcon::hasThemeIcon("window-close")) {
            QCOMPARE(icon.name(), QString("window-close"));
            return;
        }
        for (const auto& [mode, expected] :
             {std::pair{QIcon::Normal, text}, {QIcon::Disabled, disabledText}}) {
            // The most opaque pixel of the cross, for each scale of a screen.
            for (const qreal scale : {1.0, 2.0}) {
                const QImage cross = icon.pixmap(QSize(16, 16), scale, mode).toImage();
                QRgb ink = 0;
                for (int y = 0; y < cross.height(); ++y)
                    for (int x = 0; x < cross.width(); ++x)
                        if (qAlpha(cross.pixel(x, y)) > qAlpha(ink))
                            ink = cross.pixel(x, y);
                QCOMPARE(qAlpha(ink), 255);
                QCOMPARE(QColor(ink).name(), expected.name());
            }
        }
    }

    // An unchanged text is not set again: a screen reader may speak every
    // text change.
    void unchangedTextIsNotSetAgain() {
        TTestWindow window;
        window.ShowReadings("1234 = 399%", "268,435,456 = 256.0 MB/S");
        QSignalSpy edit1(window.Form.Edit1, &QLineEdit::textChanged);
        QSignalSpy edit2(window.Form.Edit2, &QLineEdit::textChanged);
        window.ShowReadings("1234 = 399%", "268,435,456 = 256.0 MB/S");
        QCOMPARE(edit1.size(), 0);
        QCOMPARE(edit2.size(), 0);
        // A new count changes Edit1 only; text the user typed into Edit2 is replaced.
        window.Form.Edit2->setText("typed");
        edit2.clear();
        window.ShowReadings("1235 = 400%", "268,435,456 = 256.0 MB/S");
        QCOMPARE(edit1.size(), 1);
        QCOMPARE(edit2.size(), 1);
        QCOMPARE(window.Form.Edit1->text(), QString("1235 = 400%"));
        QCOMPARE(window.Form.Edit2->text(), QString("268,435,456 = 256.0 MB/S"));
    }

    // A choice the controller puts back after a run change that failed is
    // shown without raising the control's own event (which would start
    // another run), and the failure is the application's box.
    void failureBoxAndChoicesPutBack() {
        TTestWindow window; // not shown: no run, so any event would start one
        QSignalSpy moved(window.Form.TrackBar1, &QSlider::valueChanged);
        QSignalSpy clicked(window.Form.CodeType, &TSMP_RadioGroup::Click);
        window.ShowChoice(TSMP_Choice::WorkerCount, 3);
        window.ShowChoice(TSMP_Choice::CodeType, 1);
        QCOMPARE(window.Form.TrackBar1->value(), 3);
        QCOMPARE(window.Form.CodeType->ItemIndex(), 1);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(clicked.size(), 0);
        // No run began: no worker made, no run caption shown.
        QCOMPARE(window.WorkersMade(), 0);
        QVERIFY(window.Captions.isEmpty());
        // Tab still stops at the selected item only.
        QVERIFY(window.Form.CodeType->Button(1)->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(window.Form.CodeType->Button(0)->focusPolicy() & Qt::TabFocus));

        TBoxCatcher catcher;
        window.ShowFailure("The system could not create a worker thread.");
        QCOMPARE(catcher.Boxes, 1);
        QCOMPARE(catcher.Title, TSMP_Application::Title);
        QVERIFY(catcher.Critical);
        QCOMPARE(catcher.Text, QString("The system could not create a worker thread."));
    }

    void centredInTheAvailableArea_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("large screen") << QRect(0, 0, 1280, 1024) << QPoint(455, 335);
        QTest::newRow("below a panel") << QRect(0, 32, 1024, 736) << QPoint(327, 223);
        QTest::newRow("second screen") << QRect(1280, 0, 800, 600) << QPoint(1495, 123);
        QTest::newRow("320x240") << QRect(0, 0, 320, 240) << QPoint(0, 0);
        QTest::newRow("narrow, beside a panel") << QRect(48, 0, 300, 800) << QPoint(48, 223);
    }
    void centredInTheAvailableArea() {
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(TSMP_QtWindow::CentredIn(area, QSize(370, 353)), place);
    }

    // From here on one window runs, shown once.
    void firstShowCalibratesBeforeTheWindowAppears() {
        // The program's workers, their bodies counted.
        Window = new TTestWindow();
        bool mappedWhileCalibrating = false;
        TChangeTicks calibration(*Window, [this, &mappedWhileCalibrating] {
            mappedWhileCalibrating |= Window->windowHandle() && Window->windowHandle()->isVisible();
        });
        Window->Open();
        QVERIFY(!Window->isVisible()); // not before the first run stands
        QVERIFY(Settled(*Window));
        // The bar shows the calibrated rate of the one worker at once, against
        // its full range of eight times that rate: the rate of the last
        // window the calibration sampled, the tick's total.
        QVERIFY(Window->Form.ProgressBar1->value() > 0);
        QCOMPARE(Window->Form.ProgressBar1->maximum(), 8 * Window->Form.ProgressBar1->value());

        QVERIFY(!calibration.Ticks.isEmpty());
        QVERIFY(!mappedWhileCalibrating);
        QVERIFY(Window->windowHandle()->isVisible());
        QCOMPARE(Window->Form.GroupBox2->title(), QString("Run 1 Task(s)"));
        QCOMPARE(Window->Captions, QStringList{"Run 1 Task(s)"});
        QCOMPARE(Window->focusWidget(), Window->Form.Edit1);
        QCOMPARE(Window->WorkersMade(), 1);
        QCOMPARE(TLiveBlocks::Bodies(), 1);
        QVERIFY(Window->Form.Timer1->isActive());
        for (QWidget* control : {static_cast<QWidget*>(Window->Form.TrackBar1),
                                 static_cast<QWidget*>(Window->Form.CloseButton),
                                 static_cast<QWidget*>(Window->Form.Operation),
                                 static_cast<QWidget*>(Window->Form.MemorySize),
                                 static_cast<QWidget*>(Window->Form.CodeType)})
            QVERIFY(control->isEnabled());
        QVERIFY(!Window->Busy());
    }

    // The user's End key on the track bar: eight workers, and the ticks after
    // the change show their rates.
    void endKeyRunsEightTasks() {
        Window->Captions.clear();
        Window->Form.TrackBar1->setFocus();
        QTest::keyClick(Window->Form.TrackBar1, Qt::Key_End);
        QVERIFY(Settled(*Window));
        QCOMPARE(Window->Captions, QStringList{"Run 8 Task(s)"});
        QCOMPARE(Window->Form.GroupBox2->title(), QString("Run 8 Task(s)"));
        QCOMPARE(Window->Form.TrackBar1->value(), 8);
        QTRY_COMPARE(TLiveBlocks::Bodies(), 8);
        // A sine run: passes and speed-up in Edit1, no bytes in Edit2.
        const QRegularExpression rates(QStringLiteral("^[1-9][0-9]* = [0-9]+(E[0-9]+)?%$"));
        QTRY_VERIFY_WITH_TIMEOUT(rates.match(Window->Form.Edit1->text()).hasMatch(), 5000);
        QCOMPARE(Window->Form.Edit2->text(), QString("0 = 0.0 MB/S"));
        QVERIFY(Window->Form.ProgressBar1->value() > 0);
    }

    // A click on an item of each group reaches the controller as that group's
    // choice, and the run stops and recalibrates, "Please wait..." showing.
    void optionClickStopsAndRecalibrates_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("item");
        QTest::newRow("CodeType C++") << "CodeType" << 1;
        QTest::newRow("MemorySize 128K") << "MemorySize" << 0;
        QTest::newRow("Operation Memory Read") << "Operation" << 1;
    }
    void optionClickStopsAndRecalibrates() {
        QFETCH(QString, group);
        QFETCH(int, item);
        TChangeTicks change(*Window);
        Window->Captions.clear();

        auto* radio = Window->findChild<TSMP_RadioGroup*>(group);
        QVERIFY(radio);
        QTest::mouseClick(radio->Button(item), Qt::LeftButton);
        QVERIFY(Settled(*Window));

        QCOMPARE(radio->ItemIndex(), item);
        for (TSMP_RadioGroup* each :
             {Window->Form.Operation, Window->Form.MemorySize, Window->Form.CodeType})
            QCOMPARE(Window->MadeWith(ChoiceOf(*Window, each)), each->ItemIndex());
        // Through "Run 0 Task(s)" to the new run.
        QCOMPARE(Window->Captions, (QStringList{"Run 0 Task(s)", "Run 8 Task(s)"}));
        QCOMPARE(Window->Form.GroupBox2->title(), QString("Run 8 Task(s)"));
        QTRY_COMPARE(TLiveBlocks::Bodies(), 8);
        // A calibration takes at least five ticks, each showing "Please wait...".
        QVERIFY(change.Ticks.size() >= 5);
        for (const TTick& tick : change.Ticks) {
            QVERIFY(!tick.TrackBarEnabled);
            QVERIFY(tick.Busy);
            QCOMPARE(tick.Edit1, QString("Please wait..."));
            QCOMPARE(tick.Edit2, QString("Please wait..."));
        }
        QVERIFY(!Window->Busy());
        QVERIFY(Window->Form.TrackBar1->isEnabled());
    }

    void memoryRunShowsBytes() {
        // The last option click chose Memory Read: a steady tick shows its bytes.
        QTRY_VERIFY_WITH_TIMEOUT(Window->Form.Edit1->text().contains('%'), 5000);
        const QRegularExpression bytes(
            QStringLiteral("^[1-9][0-9]{0,2}(,[0-9]{3})* = [0-9]{1,3}(,[0-9]{3})*\\.[0-9] MB/S$"));
        QVERIFY2(bytes.match(Window->Form.Edit2->text()).hasMatch(),
                 qPrintable(Window->Form.Edit2->text()));
    }

    // After a change of the regional settings the rates come with the
    // system's separators, read again.
    void localeChangeRereadsSeparators() {
        // A locale whose separators differ from the one the window started
        // with: the next tick after the change shows them.
        const QLocale before;
        const QLocale other = before.decimalPoint() == QString(",")
                                  ? QLocale(QLocale::English, QLocale::UnitedStates)
                                  : QLocale(QLocale::German, QLocale::Germany);
        QLocale::setDefault(other);
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(Window, &change);
        const QString point = QRegularExpression::escape(other.decimalPoint());
        const QString group = QRegularExpression::escape(other.groupSeparator());
        const QRegularExpression bytes("^[1-9][0-9]{0,2}(" + group + "[0-9]{3})* = [0-9]{1,3}(" +
                                       group + "[0-9]{3})*" + point + "[0-9] MB/S$");
        // The Memory Read run's next tick.
        QSignalSpy tick(Window->Form.Timer1, &QTimer::timeout);
        const bool ticked = tick.wait(5000);
        const QString shown = Window->Form.Edit2->text();
        QLocale::setDefault(before);
        QCoreApplication::sendEvent(Window, &change);
        QVERIFY(ticked);
        QVERIFY2(bytes.match(shown).hasMatch(), qPrintable(shown));
    }

    void closeButtonStopsEveryWorker() {
        Window->Captions.clear();
        QTest::mouseClick(Window->Form.CloseButton, Qt::LeftButton);
        QVERIFY(!Window->isVisible());
        QCOMPARE(Window->Captions, QStringList{"Run 0 Task(s)"});
        QCOMPARE(Window->Form.GroupBox2->title(), QString("Run 0 Task(s)"));
        QCOMPARE(TLiveBlocks::Bodies(), 0);
        QVERIFY(!Window->Form.Timer1->isActive());
        delete Window;
        Window = nullptr;
    }

    // Each of these runs a window of its own.

    void arrowKeyInAGroupKeepsTheFocus() {
        TTestWindow window;
        QVERIFY(ShowActive(window));

        // An arrow key in a radio group selects the next item, which keeps the
        // focus through the run change.
        window.Form.Operation->Button(0)->setFocus();
        QCOMPARE(Press(window, Qt::Key_Down), window.Form.Operation->Button(1));
        QCOMPARE(window.Form.Operation->ItemIndex(), 1);
        QCOMPARE(window.MadeWith(TSMP_Choice::Operation), 1);
        QCOMPARE(window.Form.GroupBox2->title(), QString("Run 1 Task(s)"));
        QTRY_COMPARE(TLiveBlocks::Bodies(), 1);
        QCOMPARE(Press(window, Qt::Key_Up), window.Form.Operation->Button(0));
        QCOMPARE(window.Form.Operation->ItemIndex(), 0);
        QCOMPARE(window.MadeWith(TSMP_Choice::Operation), 0);
        QVERIFY(window.close());
    }

    // While a run change made from the keyboard disables the controls, the
    // focus goes nowhere but to the window; the window is a frame to
    // assistive technology, busy until the change has ended.
    void runChangeHoldsTheFocusOnTheWindow() {
        TTestWindow window;
        QVERIFY(ShowActive(window));
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(frame);
        QCOMPARE(frame->role(), QAccessible::Window);
        QCOMPARE(frame->text(QAccessible::Name), TSMP_QtWindow::Caption);
        QVERIFY(!frame->state().busy);

        QList<QWidget*> focused;
        connect(qApp, &QApplication::focusChanged, &window,
                [&focused](QWidget*, QWidget* now) { focused << now; });
        QList<bool> busy;
        TChangeTicks change(window, [&] { busy << frame->state().busy; });
        window.Form.TrackBar1->setFocus();
        focused.clear();
        QTest::keyClick(window.Form.TrackBar1, Qt::Key_End);
        QVERIFY(Settled(window));
        QCOMPARE(focused, (QList<QWidget*>{&window, window.Form.TrackBar1}));
        QVERIFY(!busy.isEmpty());
        QVERIFY(!busy.contains(false));
        QVERIFY(!frame->state().busy);
        QCOMPARE(window.Form.GroupBox2->title(), QString("Run 8 Task(s)"));
        QTRY_COMPARE(TLiveBlocks::Bodies(), 8);

        // An arrow key in a radio group: two changes, one return of the focus,
        // to the item selected.
        window.Form.Operation->Button(0)->setFocus();
        focused.clear();
        QTest::keyClick(window.Form.Operation->Button(0), Qt::Key_Down);
        QVERIFY(Settled(window));
        QCOMPARE(window.Form.Operation->ItemIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), window.Form.Operation->Button(1));
        for (QWidget* widget : focused)
            QVERIFY2(widget == &window || widget == window.Form.Operation->Button(1),
                     qPrintable(widget
                                    ? widget->objectName() + " " + widget->metaObject()->className()
                                    : QString("none")));
        QVERIFY(window.close());
    }

    void focusMovedDuringAChangeStaysThere() {
        TTestWindow window;
        QVERIFY(ShowActive(window));
        window.Form.TrackBar1->setFocus();
        // The user clicks into Edit2 while the new run calibrates.
        TChangeTicks change(window, [&window] { window.Form.Edit2->setFocus(); });
        QTest::keyClick(window.Form.TrackBar1, Qt::Key_Right);
        QVERIFY(Settled(window));
        QVERIFY(!change.Ticks.isEmpty());
        QCOMPARE(QApplication::focusWidget(), window.Form.Edit2);
        QCOMPARE(window.Form.GroupBox2->title(), QString("Run 2 Task(s)"));
        QTRY_COMPARE(TLiveBlocks::Bodies(), 2);
        QVERIFY(window.close());
    }
};

int main(int argc, char** argv) {
    TSMP_Application application(argc, argv);
    TSMP_Application::setApplicationName(TSMP_Application::Title);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window.moc"
