// The test window on the offscreen platform: its layout, start-up, run
// changes, calibration, display, closing, and the failures it survives.
#include "SMP_ATask.h"
#include "SMP_Application.h"
#include "SMP_CTask.h"
#include "SMP_Controls.h"
#include "SMP_Test.h"
#include "address_space_limit.h"
#include "box_catcher.h"

#include <QAccessible>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QWindow>

#include <memory>
#include <sys/resource.h>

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

// What each timer tick left on screen, recorded right after the window's own handler.
struct TTick {
    bool TrackBarEnabled;
    QString Edit1, Edit2;
};

bool SlotsHold(const TSMPTest& window, int count, bool assembly) {
    for (int slot = 0; slot < TSMPTest::MaxTasks; ++slot) {
        TSMP_Thread* task = window.Tasks[slot];
        if (slot >= count) {
            if (task)
                return false;
        } else if (!task || !task->isRunning() ||
                   (assembly ? !dynamic_cast<TSMP_AThread*>(task)
                             : !dynamic_cast<TSMP_CThread*>(task))) {
            return false;
        }
    }
    return true;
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
    return TSMP_Text::FloatToStrF(bytes, TSMP_Text::ffNumber, 12, 0, separators) + " = " +
           TSMP_Text::FloatToStrF(bytes / 1048576, TSMP_Text::ffNumber, 12, 1, separators) +
           " MB/S";
}

// A key pressed where the keyboard focus is; the focus afterwards.
QWidget* Press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key,
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    return QApplication::focusWidget();
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

    TSMPTest* Window = nullptr; // shown once, shared by the tests of a running window
    bool MappedBeforeCalibration = true;

private slots:
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("settings");
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "QGroupBox"
                                   << "SMPTest" << QRect(8, 0, 353, 49) << "'Processing Speed'";
        QTest::newRow("ProgressBar1")
            << "ProgressBar1"
            << "QProgressBar"
            << "GroupBox1" << QRect(8, 16, 209, 21) << "range 0..100 at 100";
        QTest::newRow("Edit1") << "Edit1"
                               << "QLineEdit"
                               << "GroupBox1" << QRect(224, 16, 121, 21) << "read-only ''";
        QTest::newRow("CloseButton") << "CloseButton"
                                     << "QPushButton"
                                     << "SMPTest" << QRect(232, 312, 75, 25) << "'&Close'";
        QTest::newRow("GroupBox2") << "GroupBox2"
                                   << "QGroupBox"
                                   << "SMPTest" << QRect(8, 56, 353, 73) << "'Run 1 Task'";
        QTest::newRow("TrackBar1") << "TrackBar1"
                                   << "QSlider"
                                   << "GroupBox2" << QRect(8, 16, 337, 45)
                                   << "horizontal range 1..8 at 1 page 1 ticks both every 1";
        QTest::newRow("Operation")
            << "Operation"
            << "TSMP_RadioGroup"
            << "SMPTest" << QRect(8, 136, 169, 161)
            << "'Operation' 1 column(s) [Sine Calculation|Memory Read|Memory Write|Memory "
               "Read/Write|Memory Histogram|Memory Threshold] at 0";
        QTest::newRow("MemorySize")
            << "MemorySize"
            << "TSMP_RadioGroup"
            << "SMPTest" << QRect(192, 192, 169, 105)
            << "'Memory Size' 2 column(s) [128K|256K|512K|1024K|2048K|4096K] at 3";
        QTest::newRow("GroupBox3")
            << "GroupBox3"
            << "QGroupBox"
            << "SMPTest" << QRect(192, 136, 169, 49) << "'Total Bytes Per Second'";
        QTest::newRow("Edit2") << "Edit2"
                               << "QLineEdit"
                               << "GroupBox3" << QRect(8, 16, 153, 21) << "editable ''";
        QTest::newRow("CodeType") << "CodeType"
                                  << "TSMP_RadioGroup"
                                  << "SMPTest" << QRect(8, 304, 169, 41)
                                  << "'Code Type' 2 column(s) [Assembly|C++] at 0";
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, settings);
        TSMPTest window; // not shown: no run yet
        auto* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), className);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(Describe(control), settings);
    }

    void windowAndTimer() {
        TSMPTest window;
        QCOMPARE(window.windowTitle(), QString("Symmetrical Multi-Processing Test"));
        QCOMPARE(window.minimumSize(), QSize(370, 353));
        QCOMPARE(window.maximumSize(), QSize(370, 353));
        QCOMPARE(window.font().pixelSize(), 11);
        QCOMPARE(window.Timer1->interval(), 250);
        QVERIFY(!window.Timer1->isActive());
        QCOMPARE(window.TaskCount, 0);
        QCOMPARE(window.BaseCount, 0);
    }

    void tabOrderIsCreationOrder() {
        TSMPTest window;
        QStringList order;
        QWidget* widget = &window;
        do {
            widget = widget->nextInFocusChain();
            if (widget != &window && (widget->focusPolicy() & Qt::TabFocus)) {
                // A radio button stands for its group.
                QWidget* parent = widget->parentWidget();
                const QString name = qobject_cast<TSMP_RadioGroup*>(parent) ? parent->objectName()
                                                                            : widget->objectName();
                if (order.isEmpty() || order.last() != name)
                    order << name;
            }
        } while (widget != &window);
        QCOMPARE(order, (QStringList{"Edit1", "CloseButton", "TrackBar1", "Operation", "MemorySize",
                                     "Edit2", "CodeType"}));
    }

    // The fonts a desktop is likely to give "Sans Serif": the one this machine
    // resolves, and each of the usual families this machine has.
    void numbersAreWhole_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        const TSMP_Separators point{".", ","};
        const TSMP_Separators comma{",", "."};
        const TSMP_Separators narrowSpace{",", QString(QChar(0x202F))};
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
        TSMPTest window;
        auto* edit = window.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const int width = TextWidth(edit);
        QList<QFont> fonts{edit->font()};
        for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans"}) {
            if (!QFontDatabase::hasFamily(family))
                continue;
            QFont font(family);
            font.setPixelSize(11);
            fonts << TSMPTest::NumberFont(font);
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
        TSMPTest window;
        QStringList cut;
        // Group box captions, the longest task count included.
        window.GroupBox2->setTitle("Run 8 Task(s)");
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
        for (TSMP_RadioGroup* group : {window.Operation, window.MemorySize, window.CodeType}) {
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
        QPushButton* close = window.CloseButton;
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
        QTest::newRow("ProgressBar1")
            << "ProgressBar1"
            << "Speed-up"
            << "Speed-up against one worker; full at eight times its rate";
        QTest::newRow("Edit1")
            << "Edit1"
            << "Passes per second and speed-up"
            << "Passes per second of all workers, and their speed-up against one worker in percent";
        QTest::newRow("Edit2") << "Edit2"
                               << "Bytes per second"
                               << "Bytes and megabytes per second of all workers";
        QTest::newRow("TrackBar1") << "TrackBar1"
                                   << "Number of worker threads"
                                   << "Number of worker threads to run, 1 to 8";
    }
    void accessibleNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        TSMPTest window;
        QAccessibleInterface* spoken =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(control));
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), name);
        QCOMPARE(spoken->text(QAccessible::Description), description);
    }

    void accessibleValuesAndStates() {
        TSMPTest window;
        {
            // A value that is not the first: set without starting workers.
            const QSignalBlocker quiet(window.TrackBar1);
            window.TrackBar1->setValue(2);
        }
        QAccessibleInterface* trackBar = QAccessible::queryAccessibleInterface(window.TrackBar1);
        QVERIFY(trackBar && trackBar->valueInterface());
        QCOMPARE(trackBar->valueInterface()->currentValue().toInt(), 2);
        QCOMPARE(trackBar->text(QAccessible::Name), QString("Number of worker threads"));
        for (int i = 0; i < 6; ++i) {
            QAccessibleInterface* item =
                QAccessible::queryAccessibleInterface(window.MemorySize->Button(i));
            QVERIFY(item);
            QCOMPARE(item->text(QAccessible::Name), window.MemorySize->Items().at(i));
            QCOMPARE(bool(item->state().checked), i == 3);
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
        TSMPTest test;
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
        const QIcon icon = test.CloseButton->icon();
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

    void unchangedTextIsNotSetAgain() {
        TSMPTest test;
        test.TotalCount = 1234;
        test.BaseCount = 309;
        test.TotalBytes = 268435456.0;
        test.DisplayStep();
        QSignalSpy edit1(test.Edit1, &QLineEdit::textChanged);
        QSignalSpy edit2(test.Edit2, &QLineEdit::textChanged);
        test.DisplayStep();
        QCOMPARE(edit1.size(), 0);
        QCOMPARE(edit2.size(), 0);
        // A new count changes Edit1 only; text the user typed into Edit2 is replaced.
        test.TotalCount = 1235;
        test.Edit2->setText("typed");
        edit2.clear();
        test.DisplayStep();
        QCOMPARE(edit1.size(), 1);
        QCOMPARE(edit2.size(), 1);
        QCOMPARE(test.Edit2->text(), QString("268,435,456 = 256.0 MB/S"));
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
        QCOMPARE(TSMPTest::CentredIn(area, QSize(370, 353)), place);
    }

    void exceptionText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Out of memory"
                                << "Out of memory.";
        QTest::newRow("ends with '.'") << "Stopped."
                                       << "Stopped.";
        QTest::newRow("'!' sorts before '.'") << "Stop!"
                                              << "Stop!";
        QTest::newRow("'/' sorts after '.'") << "a/b/"
                                             << "a/b/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void exceptionText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TSMP_Application::ExceptionText(message), shown);
    }

    // From here on one window runs, shown once.
    void startUpCalibratesBeforeTheWindowAppears() {
        Window = new TSMPTest;
        connect(Window, &TSMPTest::Calibrated, this, [this] {
            MappedBeforeCalibration = Window->windowHandle() && Window->windowHandle()->isVisible();
        });
        QSignalSpy calibrated(Window, &TSMPTest::Calibrated);
        Window->show(); // returns once the first run stands
        QCOMPARE(calibrated.size(), 1);
        QVERIFY(!MappedBeforeCalibration);
        QVERIFY(Window->windowHandle()->isVisible());
        QCOMPARE(Window->GroupBox2->title(), QString("Run 1 Task(s)"));
        QVERIFY(Window->BaseCount > 0);
        QCOMPARE(calibrated.first().first().toInt(), Window->BaseCount);
        QCOMPARE(Window->ProgressBar1->maximum(), 8 * Window->BaseCount);
        QCOMPARE(Window->focusWidget(), Window->Edit1);
        QCOMPARE(Window->TaskCount, 1);
        QVERIFY(SlotsHold(*Window, 1, true));
        QVERIFY(Window->Timer1->isActive());
        QVERIFY(Window->TrackBar1->isEnabled());
    }

    void trackBarRunsThatManyTasks() {
        QSignalSpy changes(Window, &TSMPTest::RunChanged);
        Window->TrackBar1->setValue(4);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toInt(), 4);
        QCOMPARE(Window->GroupBox2->title(), QString("Run 4 Task(s)"));
        QCOMPARE(Window->TaskCount, 4);
        QVERIFY(SlotsHold(*Window, 4, true));
        QTRY_COMPARE(TSMP_Thread::RunningBodies(), 4);

        // The same position again changes nothing.
        TSMP_Thread* first = Window->Tasks[0];
        Window->TrackBar1->setValue(4);
        Window->TrackBar1Change(Window->TrackBar1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(Window->Tasks[0], first);
    }

    void reselectingTheSelectedItemDoesNothing() {
        QSignalSpy changes(Window, &TSMPTest::RunChanged);
        TSMP_Thread* first = Window->Tasks[0];
        for (TSMP_RadioGroup* group : {Window->Operation, Window->MemorySize, Window->CodeType})
            QTest::mouseClick(group->Button(group->ItemIndex()), Qt::LeftButton);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(Window->Tasks[0], first);
    }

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
        QList<TTick> ticks;
        QMetaObject::Connection recorder = connect(Window->Timer1, &QTimer::timeout, this, [&] {
            ticks.append(
                {Window->TrackBar1->isEnabled(), Window->Edit1->text(), Window->Edit2->text()});
        });
        QSignalSpy changes(Window, &TSMPTest::RunChanged);
        QSignalSpy calibrated(Window, &TSMPTest::Calibrated);

        auto* radio = Window->findChild<TSMP_RadioGroup*>(group);
        QTest::mouseClick(radio->Button(item), Qt::LeftButton);
        disconnect(recorder);

        QCOMPARE(radio->ItemIndex(), item);
        QCOMPARE(changes.size(), 2); // through "Run 0 Task(s)" to the new run
        QCOMPARE(changes.at(0).first().toInt(), 0);
        QCOMPARE(changes.at(1).first().toInt(), 4);
        QCOMPARE(calibrated.size(), 1);
        QCOMPARE(Window->GroupBox2->title(), QString("Run 4 Task(s)"));
        QVERIFY(SlotsHold(*Window, 4, Window->CodeType->ItemIndex() == 0));
        QCOMPARE(Window->Selection.Operation.load(), Window->Operation->ItemIndex());
        QCOMPARE(Window->Selection.MemorySize.load(), Window->MemorySize->ItemIndex());
        // A calibration takes at least five ticks, each showing "Please wait...".
        QVERIFY(ticks.size() >= 5);
        for (const TTick& tick : ticks) {
            QVERIFY(!tick.TrackBarEnabled);
            QCOMPARE(tick.Edit1, QString("Please wait..."));
            QCOMPARE(tick.Edit2, QString("Please wait..."));
        }
    }

    void memoryRunShowsBytes() {
        // The last option click chose Memory Read: a steady tick shows its bytes.
        QTRY_VERIFY_WITH_TIMEOUT(Window->Edit1->text().contains('%'), 5000);
        QVERIFY(Window->TotalBytes > 0);
        QVERIFY(Window->Edit2->text().endsWith(" MB/S"));
        QVERIFY(Window->Edit2->text() != "0 = 0.0 MB/S");
    }

    void sineRunShowsNoBytes() {
        QTest::mouseClick(Window->Operation->Button(0), Qt::LeftButton);
        QCOMPARE(Window->Selection.Operation.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Window->Edit1->text().contains('%'), 5000);
        QCOMPARE(Window->TotalBytes, 0.0);
        QCOMPARE(Window->Edit2->text(), QString("0 = 0.0 MB/S"));
    }

    void displayTexts_data() {
        QTest::addColumn<int>("totalCount");
        QTest::addColumn<int>("baseCount");
        QTest::addColumn<double>("totalBytes");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("thousands");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        QTest::newRow("399 percent, 256 MB") << 1234 << 309 << 268435456.0 << "."
                                             << ","
                                             << "1234 = 399%"
                                             << "268,435,456 = 256.0 MB/S";
        QTest::newRow("no calibration yet") << 5 << 0 << 0.0 << "."
                                            << ","
                                            << "5 = 0%"
                                            << "0 = 0.0 MB/S";
        QTest::newRow("999.5 percent and over") << 9995 << 1000 << 4194304000.0 << "."
                                                << ","
                                                << "9995 = 1E3%"
                                                << "4,194,304,000 = 4,000.0 MB/S";
        QTest::newRow("swapped separators") << 1234 << 309 << 1294471823.36 << ","
                                            << "."
                                            << "1234 = 399%"
                                            << "1.294.471.823 = 1.234,5 MB/S";
    }
    void displayTexts() {
        QFETCH(int, totalCount);
        QFETCH(int, baseCount);
        QFETCH(double, totalBytes);
        QFETCH(QString, decimal);
        QFETCH(QString, thousands);
        QFETCH(QString, edit1);
        QFETCH(QString, edit2);
        const int32_t savedBase = Window->BaseCount;
        const TSMP_Separators savedSeparators = Window->Separators;
        Window->TotalCount = totalCount;
        Window->BaseCount = baseCount;
        Window->TotalBytes = totalBytes;
        Window->Separators = {decimal, thousands};
        Window->DisplayStep();
        Window->BaseCount = savedBase;
        Window->Separators = savedSeparators;
        QCOMPARE(Window->Edit1->text(), edit1);
        QCOMPARE(Window->Edit2->text(), edit2);
    }

    void localeChangeRereadsSeparators() {
        Window->Separators = {"x", "y"};
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(Window, &change);
        const TSMP_Separators expected = TSMP_Text::FromLocale(QLocale::system());
        QCOMPARE(Window->Separators.Decimal, expected.Decimal);
        QCOMPARE(Window->Separators.Thousands, expected.Thousands);
    }

    void progressBarShowsAnOverflowAsFull() {
        const int savedMaximum = Window->ProgressBar1->maximum();
        Window->ProgressBar1->setMaximum(1);
        Window->SamplingStep();
        const int32_t total = Window->TotalCount;
        const int shown = Window->ProgressBar1->value();
        Window->ProgressBar1->setMaximum(savedMaximum);
        QVERIFY(total > 1); // kept unclamped
        QCOMPARE(shown, 1);
    }

    void enterAndEscapePressNothing() {
        QSignalSpy changes(Window, &TSMPTest::RunChanged);
        QSignalSpy closed(Window->CloseButton, &QPushButton::clicked);
        for (QWidget* focus :
             {static_cast<QWidget*>(Window->Edit1), static_cast<QWidget*>(Window->Edit2),
              static_cast<QWidget*>(Window->TrackBar1)})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(focus, key);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(changes.size(), 0);
        QVERIFY(Window->isVisible());
        QCOMPARE(Window->TaskCount, 4);
    }

    void closeStopsEveryWorker() {
        QSignalSpy changes(Window, &TSMPTest::RunChanged);
        QVERIFY(Window->close());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toInt(), 0);
        QCOMPARE(Window->TaskCount, 0);
        QVERIFY(SlotsHold(*Window, 0, true));
        QCOMPARE(TSMP_Thread::RunningBodies(), 0);
        QVERIFY(!Window->Timer1->isActive());
        QVERIFY(!Window->isVisible());
        delete Window;
        Window = nullptr;
    }

    // Each of these runs a window of its own.
    void closeDuringACalibration_data() {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("the first calibration") << true;
        QTest::newRow("a track bar change") << false;
    }
    void closeDuringACalibration() {
        QFETCH(bool, firstRun);
        TSMPTest window;
        QSignalSpy calibrated(&window, &TSMPTest::Calibrated);
        if (!firstRun) {
            window.show();
            calibrated.clear();
        }
        // The close request arrives while the calibration waits for its samples.
        QTimer::singleShot(300, &window, [&window] { window.close(); });
        if (firstRun)
            window.show();
        else
            window.TrackBar1->setValue(3);
        QCOMPARE(calibrated.size(), 0); // given up
        QCOMPARE(window.TaskCount, 0);
        QCOMPARE(TSMP_Thread::RunningBodies(), 0);
        QVERIFY(window.TrackBar1->isEnabled());
        QVERIFY(window.CloseButton->isEnabled());
        QTRY_VERIFY(!window.isVisible()); // then the close completes
        QVERIFY(!window.Timer1->isActive());
    }

    void tabStopsAtTheSelectedItem() {
        TSMPTest window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.Edit1);
        // Into each radio group, whichever way, Tab lands on its selected item.
        QCOMPARE(Press(Qt::Key_Backtab), window.CodeType->Button(0));
        QCOMPARE(Press(Qt::Key_Tab), window.Edit1);
        QCOMPARE(Press(Qt::Key_Tab), window.CloseButton);
        QCOMPARE(Press(Qt::Key_Tab), window.TrackBar1);
        QCOMPARE(Press(Qt::Key_Tab), window.Operation->Button(0));
        QCOMPARE(Press(Qt::Key_Tab), window.MemorySize->Button(3));
        QCOMPARE(Press(Qt::Key_Tab), window.Edit2);
        QCOMPARE(Press(Qt::Key_Backtab), window.MemorySize->Button(3));
        QCOMPARE(Press(Qt::Key_Backtab), window.Operation->Button(0));
        QVERIFY(window.close());
    }

    void keysKeepTheFocusThroughARunChange() {
        TSMPTest window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Keys on the track bar change the run, and the next key still reaches it.
        window.TrackBar1->setFocus();
        QCOMPARE(Press(Qt::Key_Right), window.TrackBar1);
        QCOMPARE(window.TaskCount, 2);
        QCOMPARE(Press(Qt::Key_End), window.TrackBar1);
        QCOMPARE(window.TaskCount, 8);

        // An arrow key in a radio group selects the next item, which keeps the
        // focus through the run change.
        window.Operation->Button(0)->setFocus();
        QCOMPARE(Press(Qt::Key_Down), window.Operation->Button(1));
        QCOMPARE(window.Operation->ItemIndex(), 1);
        QCOMPARE(window.TaskCount, 8);
        QCOMPARE(Press(Qt::Key_Up), window.Operation->Button(0));
        QCOMPARE(window.Operation->ItemIndex(), 0);
        QVERIFY(window.close());
    }

    // While a run change made from the keyboard disables the controls, the
    // focus goes nowhere but to the window; the window is a frame to
    // assistive technology, busy until the change has ended.
    void runChangeHoldsTheFocusOnTheWindow() {
        TSMPTest window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(frame);
        QCOMPARE(frame->role(), QAccessible::Window);
        QCOMPARE(frame->text(QAccessible::Name), TSMPTest::Caption);
        QVERIFY(!frame->state().busy);

        QList<QWidget*> focused;
        connect(qApp, &QApplication::focusChanged, &window,
                [&focused](QWidget*, QWidget* now) { focused << now; });
        bool busyWhileCalibrating = false;
        connect(&window, &TSMPTest::Calibrated, &window,
                [&] { busyWhileCalibrating = frame->state().busy; });
        window.TrackBar1->setFocus();
        focused.clear();
        QTest::keyClick(window.TrackBar1, Qt::Key_End);
        QCOMPARE(window.TaskCount, 8);
        QCOMPARE(focused, (QList<QWidget*>{&window, window.TrackBar1}));
        QVERIFY(busyWhileCalibrating);
        QVERIFY(!frame->state().busy);

        // An arrow key in a radio group: two changes, one return of the focus,
        // to the item selected.
        window.Operation->Button(0)->setFocus();
        focused.clear();
        QTest::keyClick(window.Operation->Button(0), Qt::Key_Down);
        QCOMPARE(window.Operation->ItemIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), window.Operation->Button(1));
        for (QWidget* widget : focused)
            QVERIFY2(widget == &window || widget == window.Operation->Button(1),
                     qPrintable(widget
                                    ? widget->objectName() + " " + widget->metaObject()->className()
                                    : QString("none")));
        QVERIFY(window.close());
    }

    void focusMovedDuringAChangeStaysThere() {
        TSMPTest window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.TrackBar1->setFocus();
        // The user clicks into Edit2 while the new run calibrates.
        QTimer::singleShot(300, window.Edit2, [&window] { window.Edit2->setFocus(); });
        QTest::keyClick(window.TrackBar1, Qt::Key_Right);
        QCOMPARE(window.TaskCount, 2);
        QCOMPARE(QApplication::focusWidget(), window.Edit2);
        QVERIFY(window.close());
    }

    void workerThatCannotBeCreated_data() {
        QTest::addColumn<int>("failingWorker");
        QTest::addColumn<bool>("viaTrackBar");
        QTest::newRow("the calibrated worker, track bar") << 0 << true;
        QTest::newRow("a later worker, track bar") << 2 << true;
        QTest::newRow("the calibrated worker, option click") << 0 << false;
        QTest::newRow("a later worker, option click") << 2 << false;
    }
    void workerThatCannotBeCreated() {
        QFETCH(int, failingWorker);
        QFETCH(bool, viaTrackBar);
        TSMPTest window;
        window.show();
        QCOMPARE(window.TaskCount, 1);
        window.TrackBar1->setValue(3);
        QCOMPARE(window.TaskCount, 3);

        auto limit = std::make_unique<TAddressSpaceLimit>();
        if (limit->Ignored)
            QSKIP(TAddressSpaceLimit::IgnoredReason);
        QVERIFY(limit->Lowered);
        // Qt's word on it is expected as the running Qt says it, and only that.
        const TThreadRefusal refusal = TThreadRefusal::Observe();
        QVERIFY(refusal.Seen);
        // A worker whose stack does not fit in what the process may still map.
        int made = 0;
        const auto normal = window.NewWorker;
        window.NewWorker = [&](int32_t codeType) {
            TSMP_Thread* worker = normal(codeType);
            if (made++ == failingWorker)
                worker->setStackSize(0xFFFF0000u);
            return worker;
        };

        // The control the user acts with: the track bar's End key, or a mouse
        // click on the "C++" item; the failure travels the way of every event.
        QSignalSpy changes(&window, &TSMPTest::RunChanged);
        const auto act = [&] {
            if (viaTrackBar)
                QTest::keyClick(window.TrackBar1, Qt::Key_End);
            else
                QTest::mouseClick(window.CodeType->Button(1), Qt::LeftButton);
        };
        TBoxCatcher catcher;
        QTest::ignoreMessage(refusal.Type, refusal.Text.constData());
        window.TrackBar1->setFocus();
        act();
        limit.reset();

        QCOMPARE(catcher.Boxes, 1);
        QCOMPARE(catcher.Title, TSMP_Application::Title);
        QVERIFY(catcher.Critical);
        QCOMPARE(catcher.Text, QString("The system could not create a worker thread."));
        // Nothing is left running, and the window says so: the fields show
        // the rates of no worker instead of waiting for ever.
        QCOMPARE(window.TaskCount, 0);
        QCOMPARE(TSMP_Thread::RunningBodies(), 0);
        QVERIFY(SlotsHold(window, 0, true));
        QCOMPARE(window.GroupBox2->title(), QString("Run 0 Task(s)"));
        QCOMPARE(changes.last().first().toInt(), 0);
        QCOMPARE(window.Edit1->text(), QString("0 = 0%"));
        QCOMPARE(window.Edit2->text(), QString("0 = 0.0 MB/S"));
        QCOMPARE(window.ProgressBar1->value(), 0);
        for (QWidget* control :
             {static_cast<QWidget*>(window.TrackBar1), static_cast<QWidget*>(window.CloseButton),
              static_cast<QWidget*>(window.Operation), static_cast<QWidget*>(window.MemorySize),
              static_cast<QWidget*>(window.CodeType)})
            QVERIFY(control->isEnabled());
        // The control used is back where the last run stood ...
        QCOMPARE(window.TrackBar1->value(), 3);
        QCOMPARE(window.CodeType->ItemIndex(), 0);

        // ... so the same action again is another try, and this one works.
        window.NewWorker = normal;
        window.TrackBar1->setFocus();
        act();
        QCOMPARE(catcher.Boxes, 1);
        QCOMPARE(window.TaskCount, viaTrackBar ? 8 : 3);
        QCOMPARE(window.GroupBox2->title(), QString("Run %1 Task(s)").arg(viaTrackBar ? 8 : 3));
        QVERIFY(SlotsHold(window, window.TaskCount, viaTrackBar));
        QVERIFY(window.close());
        QCOMPARE(TSMP_Thread::RunningBodies(), 0);
    }
};

int main(int argc, char** argv) {
    TSMP_Application application(argc, argv);
    TSMP_Application::setApplicationName(TSMP_Application::Title);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window.moc"
