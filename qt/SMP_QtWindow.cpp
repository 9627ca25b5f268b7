#include "SMP_QtWindow.h"

#include "SMP_Application.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <tuple>

TSMP_QtWindow::TSMP_QtWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Controller(*this) {
    // Before anything here can make the window's accessible interface (a
    // title or a child does, while assistive technology listens): Qt keeps
    // the first interface it made for an object.
    static const bool accessible =
        (QAccessible::installFactory(&TSMP_QtWindow::AccessibleWindow), true);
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
    TrackBar1->setValue(TSMP_RunController::InitialPosition);
    TrackBar1->setPageStep(1);
    TrackBar1->setSingleStep(1);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBothSides);

    const auto items = [](const auto& texts) {
        QStringList list;
        for (const char* text : texts)
            list << QString::fromUtf8(text);
        return list;
    };
    Operation =
        new TSMP_RadioGroup(QStringLiteral("Operation"), items(TSMP_RunController::OperationItems),
                            1, TSMP_RunController::InitialOperation, this);
    Operation->setGeometry(8, 136, 169, 161);
    MemorySize = new TSMP_RadioGroup(QStringLiteral("Memory Size"),
                                     items(TSMP_RunController::MemorySizeItems), 2,
                                     TSMP_RunController::InitialMemorySize, this);
    MemorySize->setGeometry(192, 192, 169, 105);

    GroupBox3 = new QGroupBox(QStringLiteral("Total Bytes Per Second"), this);
    GroupBox3->setGeometry(192, 136, 169, 49);
    Edit2 = new QLineEdit(GroupBox3);
    Edit2->setGeometry(8, 16, 153, 21);
    Edit2->setFont(NumberFont(font));

    CodeType =
        new TSMP_RadioGroup(QStringLiteral("Code Type"), items(TSMP_RunController::CodeTypeItems),
                            2, TSMP_RunController::InitialCodeType, this);
    CodeType->setGeometry(8, 304, 169, 41);

    Timer1 = new QTimer(this);
    Timer1->setInterval(TSMP_RunController::TimerInterval);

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

    ReadSeparators();

    // Event wiring: every event goes to the run controller.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(TrackBar1, &QSlider::valueChanged, this,
            [this](int position) { Controller.TrackBar1Change(position); });
    const auto groups = {std::pair{Operation, TSMP_Choice::Operation},
                         {MemorySize, TSMP_Choice::MemorySize},
                         {CodeType, TSMP_Choice::CodeType}};
    for (const auto& [group, choice] : groups)
        connect(group, &TSMP_RadioGroup::Click, this, [this, group = group, choice = choice] {
            Clicked = group;
            Controller.OperationClick(choice, group->ItemIndex());
            Clicked = nullptr;
        });
    connect(Timer1, &QTimer::timeout, this, [this] { Controller.Timer1Timer(); });
}

TSMP_QtWindow::~TSMP_QtWindow() {
    // Normally FormClose has stopped every worker already; the controller
    // stops any that still run when it goes.
    Timer1->stop();
}

void TSMP_QtWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Shown) {
        // The first run, calibration included, happens before the window is on screen.
        Shown = true;
        Controller.FormShow();
        Edit1->setFocus(); // the first control in tab order that takes the focus
    }
}

void TSMP_QtWindow::closeEvent(QCloseEvent* event) {
    if (Controller.FormClose())
        event->accept();
    else
        event->ignore(); // after the run change under way has given up
}

void TSMP_QtWindow::changeEvent(QEvent* event) {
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

void TSMP_QtWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (KeepsOwnSize && !(windowState() & Qt::WindowMaximized) && size() != minimumSize())
        resize(minimumSize());
}

void TSMP_QtWindow::ReadSeparators() {
    const QLocale locale = QLocale::system();
    Controller.SetSeparators(TSMP_Text::FromSettings(locale.decimalPoint().toStdU16String(),
                                                     locale.groupSeparator().toStdU16String()));
}

QFont TSMP_QtWindow::NumberFont(const QFont& font) {
    // The longest rates ("42,949,672,960 = 40,960.0 MB/S") are wider than the
    // fields in the usual desktop fonts; a condensed face, or Qt's synthetic
    // condensing where the family has none, keeps every digit in view.
    QFont condensed(font);
    condensed.setStretch(QFont::Condensed);
    return condensed;
}

void TSMP_QtWindow::ShowText(QLineEdit* field, const QString& text) {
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

int TSMP_QtWindow::TextRoom(const QLineEdit* field) {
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

QIcon TSMP_QtWindow::CloseIcon() const {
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
    explicit TSMP_AccessibleWindow(TSMP_QtWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = static_cast<const TSMP_QtWindow*>(object())->Busy();
        return state;
    }
};
} // namespace

QAccessibleInterface* TSMP_QtWindow::AccessibleWindow(const QString& key, QObject* object) {
    if (key == QLatin1String("TSMP_QtWindow"))
        if (auto* window = qobject_cast<TSMP_QtWindow*>(object))
            return new TSMP_AccessibleWindow(window);
    return nullptr;
}

QPoint TSMP_QtWindow::CentredIn(const QRect& area, const QSize& size) {
    // On a screen smaller than the window its top left corner, with the title
    // bar and the close box, stays in view.
    return {area.x() + qMax(0, (area.width() - size.width()) / 2),
            area.y() + qMax(0, (area.height() - size.height()) / 2)};
}

void TSMP_QtWindow::CentreOnScreen() {
    if (const QScreen* screen = this->screen())
        move(CentredIn(screen->availableGeometry(), size()));
}

void TSMP_QtWindow::StartTimer() {
    Timer1->start();
}

void TSMP_QtWindow::StopTimer() {
    Timer1->stop();
}

bool TSMP_QtWindow::WaitForEvents() {
    // Sleeps until the next event (at the latest the next timer tick)
    // instead of spinning, so the worker being measured keeps its core.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return !QCoreApplication::closingDown();
}

TSMP_RadioGroup* TSMP_QtWindow::Group(TSMP_Choice choice) const {
    switch (choice) {
    case TSMP_Choice::Operation:
        return Operation;
    case TSMP_Choice::MemorySize:
        return MemorySize;
    case TSMP_Choice::CodeType:
        return CodeType;
    case TSMP_Choice::WorkerCount:
        break;
    }
    return nullptr;
}

void TSMP_QtWindow::ShowChoice(TSMP_Choice choice, int32_t index) {
    if (choice == TSMP_Choice::WorkerCount) {
        const QSignalBlocker silent(TrackBar1);
        TrackBar1->setValue(index);
    } else if (TSMP_RadioGroup* group = Group(choice)) {
        group->SetItemIndex(index);
    }
}

void TSMP_QtWindow::EnableControls(bool enabled) {
    const auto off = {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(CloseButton),
                      static_cast<QWidget*>(CodeType), static_cast<QWidget*>(Operation),
                      static_cast<QWidget*>(MemorySize)};
    const auto on = {static_cast<QWidget*>(Operation), static_cast<QWidget*>(MemorySize),
                     static_cast<QWidget*>(CodeType), static_cast<QWidget*>(TrackBar1),
                     static_cast<QWidget*>(CloseButton)};
    for (QWidget* control : enabled ? on : off)
        control->setEnabled(enabled);
}

void TSMP_QtWindow::ShowRunCaption(const std::string& caption) {
    GroupBox2->setTitle(QString::fromStdString(caption));
    emit RunChanged(Controller.TaskCount());
}

void TSMP_QtWindow::ShowReadings(const std::string& edit1, const std::string& edit2) {
    ShowText(Edit1, QString::fromStdString(edit1));
    ShowText(Edit2, QString::fromStdString(edit2));
}

void TSMP_QtWindow::ShowProgress(int32_t position, int32_t maximum) {
    if (ProgressBar1->maximum() != maximum)
        ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(position);
}

void TSMP_QtWindow::ShowFailure(const std::string& message) {
    TSMP_Application::ShowBox(QString::fromStdString(message));
}

void TSMP_QtWindow::CloseWindow() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TSMP_QtWindow::ShowBusy(bool busy) {
    IsBusy = busy;
    if (busy) {
        AnnounceBusy();
        // Disabling the control that has the keyboard focus would hand the
        // focus to the next control in tab order, and a screen reader would
        // announce it there: the window itself holds the focus instead while
        // the controls are disabled.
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
        return;
    }
    // From within a group just clicked the focus returns to its selected
    // item (put back if the change failed), where the arrow key that
    // selected it moves it anyway.
    if (Clicked && FocusBeforeChange && Clicked->isAncestorOf(FocusBeforeChange))
        FocusBeforeChange = Clicked->Button(Clicked->ItemIndex());
    // Back where it was, unless the user has put it somewhere else meanwhile.
    if (FocusBeforeChange && focusWidget() == FocusAfterDisabling)
        FocusBeforeChange->setFocus(Qt::OtherFocusReason);
    FocusBeforeChange = nullptr;
    FocusAfterDisabling = nullptr;
    AnnounceBusy();
}

void TSMP_QtWindow::AnnounceBusy() {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
