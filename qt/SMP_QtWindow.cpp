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
    setFixedSize(TSMP_Form::ClientWidth, TSMP_Form::ClientHeight);
    // On Wayland Qt keeps a fixed-size window at its size even in the
    // maximised state the compositor configures, and the compositor then ends
    // the connection. There the largest size stays open, and the window goes
    // back to its own size from a maximised or any other one.
    KeepsOwnSize = QGuiApplication::platformName() == QLatin1String("wayland");
    if (KeepsOwnSize)
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    // The controls, made by walking the form: in creation order, which is
    // also their tab order, each in its parent at its place.
    for (const TSMP_ControlSpec& spec : TSMP_Form::Controls)
        Controls[static_cast<size_t>(spec.Id)] = MakeControl(spec);
    GroupBox1 = Control<QGroupBox>(TSMP_ControlId::GroupBox1);
    ProgressBar1 = Control<QProgressBar>(TSMP_ControlId::ProgressBar1);
    Edit1 = Control<QLineEdit>(TSMP_ControlId::Edit1);
    CloseButton = Control<QPushButton>(TSMP_ControlId::CloseButton);
    GroupBox2 = Control<QGroupBox>(TSMP_ControlId::GroupBox2);
    TrackBar1 = Control<QSlider>(TSMP_ControlId::TrackBar1);
    Operation = Control<TSMP_RadioGroup>(TSMP_ControlId::Operation);
    MemorySize = Control<TSMP_RadioGroup>(TSMP_ControlId::MemorySize);
    GroupBox3 = Control<QGroupBox>(TSMP_ControlId::GroupBox3);
    Edit2 = Control<QLineEdit>(TSMP_ControlId::Edit2);
    CodeType = Control<TSMP_RadioGroup>(TSMP_ControlId::CodeType);
    Timer1 = Control<QTimer>(TSMP_ControlId::Timer1);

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

QObject* TSMP_QtWindow::MakeControl(const TSMP_ControlSpec& spec) {
    using K = TSMP_ControlKind;
    const QString caption = QString::fromUtf8(spec.Caption);
    QWidget* parent = spec.Parent == TSMP_ControlId::Window ? this : Widget(spec.Parent);
    QWidget* widget = nullptr;
    switch (spec.Kind) {
    case K::GroupBox:
        widget = new QGroupBox(caption, parent);
        break;
    case K::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(spec.Min, spec.Max);
        bar->setValue(spec.Initial);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    case K::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(spec.ReadOnly);
        // The rate fields: numbers too long for the usual desktop fonts.
        edit->setFont(NumberFont(font()));
        widget = edit;
        break;
    }
    case K::CloseButton: {
        auto* button = new QPushButton(caption, parent);
        button->setIcon(CloseIcon());
        button->setAutoDefault(false); // Enter and Esc press nothing
        button->setDefault(false);
        widget = button;
        break;
    }
    case K::TrackBar: {
        // Steps of one and a tick at each position, on both sides.
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(spec.Min, spec.Max);
        slider->setValue(spec.Initial);
        slider->setPageStep(1);
        slider->setSingleStep(1);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBothSides);
        // While the thumb is dragged it follows the pointer and nothing else
        // happens: the position is handed over once, where the user lets go.
        // Keys, clicks on the channel and the wheel still move it a step at
        // a time, each step handed over at once.
        slider->setTracking(false);
        widget = slider;
        break;
    }
    case K::RadioGroup: {
        QStringList items;
        for (int32_t i = 0; i < spec.ItemCount; ++i)
            items << QString::fromUtf8(spec.Items[i]);
        widget = new TSMP_RadioGroup(caption, items, spec.Columns, spec.Initial, parent);
        break;
    }
    case K::Timer: {
        auto* timer = new QTimer(this);
        timer->setInterval(spec.Interval);
        timer->setObjectName(QLatin1String(spec.Name));
        return timer;
    }
    }
    widget->setObjectName(QLatin1String(spec.Name));
    const TSMP_Rect& rect = spec.Rect;
    widget->setGeometry(rect.Left, rect.Top, rect.Width, rect.Height);
    // What a screen reader says of a control whose meaning its group box
    // caption does not tell on its own.
    if (*spec.AccessibleName)
        widget->setAccessibleName(QString::fromUtf8(spec.AccessibleName));
    if (*spec.AccessibleDescription)
        widget->setAccessibleDescription(QString::fromUtf8(spec.AccessibleDescription));
    return widget;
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
    if (enabled)
        for (const TSMP_ControlId id : TSMP_Form::EnableOrder)
            Widget(id)->setEnabled(true);
    else
        for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
            Widget(id)->setEnabled(false);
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
        for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
            if (const QWidget* control = Widget(id);
                FocusBeforeChange &&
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
