#include "SMP_Test.h"

#include "SMP_ATask.h"
#include "SMP_Application.h"
#include "SMP_CTask.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>
#include <exception>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

TSMPTest::TSMPTest(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Before anything here can make the window's accessible interface (a
    // title or a child does, while assistive technology listens): Qt keeps
    // the first interface it made for an object.
    static const bool accessible = (QAccessible::installFactory(&TSMPTest::AccessibleWindow), true);
    Q_UNUSED(accessible);
    setObjectName("SMPTest");
    setWindowTitle(Caption);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(370, 353);
    // On Wayland Qt keeps a fixed-size window at its size even in the
    // maximised state the compositor configures, and the compositor then ends
    // the connection. There the largest size stays open, and the window goes
    // back to its own size from a maximised or any other one.
    KeepsOwnSize = QGuiApplication::platformName() == QLatin1String("wayland");
    if (KeepsOwnSize)
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // The controls, in creation order, which is also their tab order.
    GroupBox1 = new QGroupBox(QStringLiteral("Processing Speed"), this);
    GroupBox1->setGeometry(8, 0, 353, 49);
    ProgressBar1 = new QProgressBar(GroupBox1);
    ProgressBar1->setGeometry(8, 16, 209, 21);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(100);
    ProgressBar1->setTextVisible(false);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setGeometry(224, 16, 121, 21);
    Edit1->setReadOnly(true);
    Edit1->setFont(NumberFont(font));

    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setIcon(CloseIcon());
    CloseButton->setGeometry(232, 312, 75, 25);
    CloseButton->setAutoDefault(false); // Enter and Esc press nothing
    CloseButton->setDefault(false);

    GroupBox2 = new QGroupBox(QStringLiteral("Run 1 Task"), this);
    GroupBox2->setGeometry(8, 56, 353, 73);
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox2);
    TrackBar1->setGeometry(8, 16, 337, 45);
    TrackBar1->setRange(1, 8);
    TrackBar1->setValue(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setSingleStep(1);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);

    Operation = new TSMP_RadioGroup(QStringLiteral("Operation"),
                                    {"Sine Calculation", "Memory Read", "Memory Write",
                                     "Memory Read/Write", "Memory Histogram", "Memory Threshold"},
                                    1, 0, this);
    Operation->setGeometry(8, 136, 169, 161);
    MemorySize =
        new TSMP_RadioGroup(QStringLiteral("Memory Size"),
                            {"128K", "256K", "512K", "1024K", "2048K", "4096K"}, 2, 3, this);
    MemorySize->setGeometry(192, 192, 169, 105);

    GroupBox3 = new QGroupBox(QStringLiteral("Total Bytes Per Second"), this);
    GroupBox3->setGeometry(192, 136, 169, 49);
    Edit2 = new QLineEdit(GroupBox3);
    Edit2->setGeometry(8, 16, 153, 21);
    Edit2->setFont(NumberFont(font));

    CodeType = new TSMP_RadioGroup(QStringLiteral("Code Type"), {"Assembly", "C++"}, 2, 0, this);
    CodeType->setGeometry(8, 304, 169, 41);

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);

    const auto names = {std::pair<QObject*, const char*>{GroupBox1, "GroupBox1"},
                        {ProgressBar1, "ProgressBar1"},
                        {Edit1, "Edit1"},
                        {CloseButton, "CloseButton"},
                        {GroupBox2, "GroupBox2"},
                        {TrackBar1, "TrackBar1"},
                        {Operation, "Operation"},
                        {MemorySize, "MemorySize"},
                        {GroupBox3, "GroupBox3"},
                        {Edit2, "Edit2"},
                        {CodeType, "CodeType"},
                        {Timer1, "Timer1"}};
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1String(name));

    // What a screen reader says of the controls whose meaning their group
    // box caption does not tell on its own.
    const auto spoken = {
        std::tuple<QWidget*, const char*, const char*>{
            ProgressBar1, "Speed-up", "Speed-up against one worker; full at eight times its rate"},
        {Edit1, "Passes per second and speed-up",
         "Passes per second of all workers, and their speed-up against one worker in percent"},
        {Edit2, "Bytes per second", "Bytes and megabytes per second of all workers"},
        {TrackBar1, "Number of worker threads", "Number of worker threads to run, 1 to 8"}};
    for (const auto& [control, name, description] : spoken) {
        control->setAccessibleName(QLatin1String(name));
        control->setAccessibleDescription(QLatin1String(description));
    }

    ReadSelection();
    ReadSeparators();

    NewWorker = [this](int32_t codeType) -> TSMP_Thread* {
        if (codeType == 0)
            return new TSMP_AThread(Selection);
        return new TSMP_CThread(Selection);
    };

    // Event wiring.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(TrackBar1); });
    for (TSMP_RadioGroup* group : {Operation, MemorySize, CodeType})
        connect(group, &TSMP_RadioGroup::Click, this, [this, group] {
            // The workers see the new selection before the run is changed.
            ReadSelection();
            OperationClick(group);
        });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

TSMPTest::~TSMPTest() {
    // Normally FormClose has stopped every worker already.
    Timer1->stop();
    StopTasks();
    TaskCount = 0;
}

void TSMPTest::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Shown) {
        // The first run, calibration included, happens before the window is on screen.
        Shown = true;
        FormShow(this);
        Edit1->setFocus(); // the first control in tab order that takes the focus
    }
}

void TSMPTest::closeEvent(QCloseEvent* event) {
    if (RunChanging) {
        // Closing in the middle of a calibration: give the calibration up
        // first; the window closes as soon as the run change has ended.
        CloseRequested = true;
        event->ignore();
        return;
    }
    FormClose(this);
    event->accept();
}

void TSMPTest::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::LocaleChange:
        ReadSeparators();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
        // The cross follows the colours and the icon theme of the moment.
        CloseButton->setIcon(CloseIcon());
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
    if (KeepsOwnSize && event->type() == QEvent::WindowStateChange &&
        (windowState() & Qt::WindowMaximized))
        QMetaObject::invokeMethod(this, &QWidget::showNormal, Qt::QueuedConnection);
}

void TSMPTest::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (KeepsOwnSize && !(windowState() & Qt::WindowMaximized) && size() != minimumSize())
        resize(minimumSize());
}

void TSMPTest::ReadSelection() {
    Selection.Operation.store(Operation->ItemIndex(), std::memory_order_relaxed);
    Selection.MemorySize.store(MemorySize->ItemIndex(), std::memory_order_relaxed);
}

void TSMPTest::ReadSeparators() {
    Separators = TSMP_Text::FromLocale(QLocale::system());
}

QFont TSMPTest::NumberFont(const QFont& font) {
    // The longest rates ("42,949,672,960 = 40,960.0 MB/S") are wider than the
    // fields in the usual desktop fonts; a condensed face, or Qt's synthetic
    // condensing where the family has none, keeps every digit in view.
    QFont condensed(font);
    condensed.setStretch(QFont::Condensed);
    return condensed;
}

void TSMPTest::ShowText(QLineEdit* field, const QString& text) {
    // An unchanged text is not set again: every setText is a text change that
    // a screen reader may speak.
    if (field->text() == text)
        return;
    field->setText(text);
    // Measured in the font the field now uses; where the text needs more room
    // than the number font gives, the first of the narrower face and then
    // smaller sizes of it that holds it whole, down to 8 pixels.
    const int room = TextRoom(field);
    const auto fits = [&](const QFont& candidate) {
        return qCeil(QFontMetricsF(candidate, field).horizontalAdvance(text)) + 1 <= room;
    };
    const QFont number = NumberFont(font());
    QFont chosen = field->font();
    if (chosen != number || !fits(chosen)) {
        chosen = number;
        if (!fits(chosen)) {
            chosen.setStretch(QFont::ExtraCondensed);
            const int size = number.pixelSize() > 0 ? number.pixelSize() : 11;
            for (int pixels = size; pixels > 8 && !fits(chosen); --pixels)
                chosen.setPixelSize(pixels - 1);
        }
    }
    if (field->font() != chosen)
        field->setFont(chosen);
    // setText leaves the cursor at the end, which scrolls a text wider than
    // the field to its end: the leading digits, not the unit, stay in view.
    field->setCursorPosition(0);
}

int TSMPTest::TextRoom(const QLineEdit* field) {
    // The field's contents inside its frame, less its text margins and the
    // 2 pixels the line edit keeps on either side.
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.rect = field->rect();
    frame.lineWidth = field->hasFrame()
                          ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field)
                          : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        frame.state |= QStyle::State_ReadOnly;
    const QRect contents = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &frame, field)
                               .marginsRemoved(field->textMargins());
    return contents.width() - 2 * 2;
}

QIcon TSMPTest::CloseIcon() const {
    const QString name = QStringLiteral("window-close");
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // A cross drawn in the button's text colour, for each scale of a screen.
    QIcon icon;
    // The window's colours, which the button takes: when they change, the
    // window hears of it before its children do.
    const QPalette& colours = palette();
    for (const auto& [mode, group] :
         {std::pair{QIcon::Normal, QPalette::Active}, {QIcon::Disabled, QPalette::Disabled}}) {
        for (const int scale : {1, 2, 3}) {
            QPixmap cross(16 * scale, 16 * scale);
            cross.setDevicePixelRatio(scale);
            cross.fill(Qt::transparent);
            QPainter painter(&cross);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(
                QPen(colours.color(group, QPalette::ButtonText), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            painter.end();
            icon.addPixmap(cross, mode);
        }
    }
    return icon;
}

namespace {
class TSMP_AccessibleWindow : public QAccessibleWidget {
public:
    explicit TSMP_AccessibleWindow(TSMPTest* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = static_cast<const TSMPTest*>(object())->Busy();
        return state;
    }
};
} // namespace

QAccessibleInterface* TSMPTest::AccessibleWindow(const QString& key, QObject* object) {
    if (key == QLatin1String("TSMPTest"))
        if (auto* window = qobject_cast<TSMPTest*>(object))
            return new TSMP_AccessibleWindow(window);
    return nullptr;
}

QPoint TSMPTest::CentredIn(const QRect& area, const QSize& size) {
    // On a screen smaller than the window its top left corner, with the title
    // bar and the close box, stays in view.
    return {area.x() + qMax(0, (area.width() - size.width()) / 2),
            area.y() + qMax(0, (area.height() - size.height()) / 2)};
}

void TSMPTest::CentreOnScreen() {
    if (const QScreen* screen = this->screen())
        move(CentredIn(screen->availableGeometry(), size()));
}

void TSMPTest::FormShow(QObject*) {
    // Linux has no priority classes and ignores QThread priorities, so the
    // window thread raises its own nice value where the user may; without the
    // privilege the call fails and the program runs on at the normal level.
    // Workers run one step below their creator and never above normal.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);

    TrackBar1->setEnabled(false);
    TrackBar1->setMaximum(8);
    TrackBar1->setValue(1);
    TrackBar1->setEnabled(true);
    ChangeRun(TrackBar1->value());
}

void TSMPTest::FormClose(QObject*) {
    ChangeRun(0);
    Timer1->stop();
}

void TSMPTest::TrackBar1Change(QObject*) {
    if (!ChangeRun(TrackBar1->value())) {
        // Back to where the last run stood, so that moving the track bar to
        // the same place again is another try.
        const QSignalBlocker silent(TrackBar1);
        TrackBar1->setValue(Position);
    }
}

void TSMPTest::OperationClick(QObject* sender) {
    // The two changes are one to the user: the focus comes back once, after
    // both, and the window is busy throughout.
    BeginChange();
    ChangeRun(0);
    const bool changed = ChangeRun(TrackBar1->value());
    if (auto* group = qobject_cast<TSMP_RadioGroup*>(sender)) {
        if (!changed) {
            // The item clicked is unselected again, so clicking it again is another try.
            group->SetItemIndex(group->PreviousIndex());
            ReadSelection();
        }
        // From within the group the focus returns to its selected item, where
        // the arrow key that selected it moves it anyway.
        if (FocusBeforeChange && group->isAncestorOf(FocusBeforeChange))
            FocusBeforeChange = group->Button(group->ItemIndex());
    }
    EndChange();
}

// Every event handler changes the run through here: a worker that could not
// be made is reported in the program's own code, so the exception never
// travels through Qt's event dispatch. False when the change failed; no
// worker runs then, and the fields show that.
bool TSMPTest::ChangeRun(int32_t count) {
    try {
        RunTasks(count);
        Position = TrackBar1->value();
        return true;
    } catch (const std::exception& error) {
        SamplingStep();
        DisplayStep();
        TSMP_Application::ShowException(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

void TSMPTest::Timer1Timer(QObject*) {
    SamplingStep();
    DisplayStep();
}

void TSMPTest::RunTasks(int32_t count) {
    if (count == TaskCount)
        return;
    if (!TrackBar1->isEnabled())
        return;
    BeginChange();
    for (QWidget* control : {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(CloseButton),
                             static_cast<QWidget*>(CodeType), static_cast<QWidget*>(Operation),
                             static_cast<QWidget*>(MemorySize)})
        control->setEnabled(false);
    Timer1->stop();

    StopTasks();
    TaskCount = count;

    RunChanging = true;
    std::exception_ptr failure;
    try {
        if (count > 0) {
            StartTask(0);
            Timer1->start(); // the first tick comes a full period later
            int32_t last = 0;
            if (Calibrate(last)) {
                BaseCount = last;
                ProgressBar1->setMaximum(8 * last);
                emit Calibrated(last);
                for (int32_t slot = 1; slot < count; ++slot)
                    StartTask(slot);
            } else {
                // Given up for a close request: no run is left behind.
                Timer1->stop();
                StopTasks();
                TaskCount = 0;
            }
        }
    } catch (...) {
        // A worker that could not be made: stop the ones already running and
        // leave the window usable; the caller reports the failure.
        failure = std::current_exception();
        Timer1->stop();
        StopTasks();
        TaskCount = 0;
    }
    RunChanging = false;
    FinishRunChange();
    if (CloseRequested)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TSMPTest::FinishRunChange() {
    GroupBox2->setTitle(QStringLiteral("Run ") + TSMP_Text::IntToStr(TaskCount) +
                        QStringLiteral(" Task(s)"));
    emit RunChanged(TaskCount);
    for (QWidget* control : {static_cast<QWidget*>(Operation), static_cast<QWidget*>(MemorySize),
                             static_cast<QWidget*>(CodeType), static_cast<QWidget*>(TrackBar1),
                             static_cast<QWidget*>(CloseButton)})
        control->setEnabled(true);
    EndChange();
}

void TSMPTest::BeginChange() {
    if (Changes++ > 0)
        return;
    AnnounceBusy();
    // Disabling the control that has the keyboard focus would hand the focus
    // to the next control in tab order, and a screen reader would announce
    // it there: the window itself holds the focus instead while the controls
    // are disabled.
    FocusBeforeChange = focusWidget();
    for (const QWidget* control :
         {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(CloseButton),
          static_cast<QWidget*>(CodeType), static_cast<QWidget*>(Operation),
          static_cast<QWidget*>(MemorySize)})
        if (FocusBeforeChange &&
            (control == FocusBeforeChange || control->isAncestorOf(FocusBeforeChange))) {
            setFocus(Qt::OtherFocusReason);
            break;
        }
    FocusAfterDisabling = focusWidget();
}

void TSMPTest::EndChange() {
    if (--Changes > 0)
        return;
    // Back where it was, unless the user has put it somewhere else meanwhile.
    if (FocusBeforeChange && focusWidget() == FocusAfterDisabling)
        FocusBeforeChange->setFocus(Qt::OtherFocusReason);
    FocusBeforeChange = nullptr;
    FocusAfterDisabling = nullptr;
    AnnounceBusy();
}

void TSMPTest::AnnounceBusy() {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TSMPTest::StartTask(int32_t slot) {
    Tasks[slot] = NewWorker(CodeType->ItemIndex());
    Tasks[slot]->Resume();
}

void TSMPTest::StopTasks() {
    // One worker after another, each fully stopped before the next; the only
    // place where the window thread waits for a worker.
    for (int32_t slot = 0; slot < MaxTasks; ++slot) {
        if (!Tasks[slot])
            continue;
        Tasks[slot]->Terminate();
        Tasks[slot]->WaitFor();
        delete Tasks[slot];
        Tasks[slot] = nullptr;
    }
}

bool TSMPTest::Calibrate(int32_t& last) {
    TSMP_Calibration calibration;
    Calibration = &calibration;
    const auto ended = qScopeGuard([this] { Calibration = nullptr; });
    while (!calibration.Done()) {
        if (CloseRequested)
            return false;
        // Sleeps until the next event (at the latest the next timer tick)
        // instead of spinning, so the worker being measured keeps its core.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    last = calibration.Last();
    return true;
}

void TSMPTest::SamplingStep() {
    // Wrapping sums, as 32-bit counters do; the published rates are far below that.
    uint32_t count = 0;
    double bytes = 0.0;
    for (int32_t slot = 0; slot < TaskCount; ++slot) {
        if (!Tasks[slot])
            continue;
        count += static_cast<uint32_t>(Tasks[slot]->CountPerSecond.load(std::memory_order_relaxed));
        bytes += Tasks[slot]->BytesPerSecond.load(std::memory_order_relaxed);
    }
    TotalCount = static_cast<int32_t>(count);
    TotalBytes = bytes;
    // A calibration runs one worker, in slot 0.
    if (Calibration && Tasks[0])
        Calibration->Sample(Tasks[0]->Window.load(std::memory_order_relaxed));
    // QProgressBar ignores a value outside its range; a full bar is what an
    // overflowing total should show.
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), TotalCount, ProgressBar1->maximum()));
}

void TSMPTest::DisplayStep() {
    const double percent = BaseCount > 0 ? TotalCount * 100.0 / BaseCount : 0.0;
    if (TrackBar1->isEnabled()) {
        ShowText(Edit1, TSMP_Text::IntToStr(TotalCount) + QStringLiteral(" = ") +
                            TSMP_Text::FloatToStrF(percent, TSMP_Text::ffFixed, 3, 0, Separators) +
                            QStringLiteral("%"));
        const double megabytes = TotalBytes * (1.0 / 1024) * (1.0 / 1024);
        ShowText(Edit2,
                 TSMP_Text::FloatToStrF(TotalBytes, TSMP_Text::ffNumber, 12, 0, Separators) +
                     QStringLiteral(" = ") +
                     TSMP_Text::FloatToStrF(megabytes, TSMP_Text::ffNumber, 12, 1, Separators) +
                     QStringLiteral(" MB/S"));
    } else {
        ShowText(Edit1, QStringLiteral("Please wait..."));
        ShowText(Edit2, QStringLiteral("Please wait..."));
    }
}
