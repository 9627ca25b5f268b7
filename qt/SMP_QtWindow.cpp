#include "SMP_QtWindow.h"

#include "SMP_Application.h"
#include "SMP_QtAccessibility.h"
#include "SMP_QtFit.h"
#include "SMP_QtIcon.h"
#include "SMP_X11Desktop.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleOptionSlider>

TSMP_QtTrackBar::TSMP_QtTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (!PressedOnChannel && Moved)
            Moved(position);
    });
    connect(this, &QSlider::actionTriggered, this, &TSMP_QtTrackBar::Stepped);
}

void TSMP_QtTrackBar::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPoint at = event->position().toPoint();
    const auto buttons = [&](QStyle::StyleHint hint) {
        return Qt::MouseButtons(style()->styleHint(hint, &option, this));
    };
    // The left button alone on the channel, where this style pages rather
    // than jumps.
    PressedOnChannel = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
                       !(buttons(QStyle::SH_Slider_AbsoluteSetButtons) & Qt::LeftButton) &&
                       (buttons(QStyle::SH_Slider_PageSetButtons) & Qt::LeftButton) &&
                       style()->hitTestComplexControl(QStyle::CC_Slider, &option, at, this) ==
                           QStyle::SC_SliderGroove;
    if (PressedOnChannel) {
        // The value whose thumb would be centred under the pointer, as the
        // slider reckons it.
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        PressValue = QStyle::sliderValueFromPosition(
            minimum(), maximum(), at.x() - (handle.center().x() - handle.x()) - groove.x(),
            groove.width() - handle.width(), option.upsideDown);
        ValueBeforePress = value();
    }
    QSlider::mousePressEvent(event);
}

void TSMP_QtTrackBar::Stepped(int action) {
    // Paging stops once the thumb has reached the pointer.
    if (!PressedOnChannel)
        return;
    if ((action == SliderPageStepAdd && sliderPosition() > PressValue) ||
        (action == SliderPageStepSub && sliderPosition() < PressValue)) {
        setSliderPosition(PressValue);
        setRepeatAction(SliderNoAction);
    }
}

void TSMP_QtTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (!PressedOnChannel || event->button() != Qt::LeftButton)
        return;
    PressedOnChannel = false;
    if (value() != ValueBeforePress && Moved)
        Moved(value());
}

bool TSMP_QtTrackBar::event(QEvent* event) {
    // A widget that is off takes no mouse events; the release of a press
    // that turned it off (a jump, whose run change began at once) still ends
    // that press here, or the slider would stay down and its thumb follow
    // the pointer once it is on again.
    if (event->type() == QEvent::MouseButtonRelease && !isEnabled()) {
        QSlider::mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QSlider::event(event);
}

void TSMP_QtTrackBar::changeEvent(QEvent* event) {
    QSlider::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || isEnabled())
        return;
    // Turned off: no repeat goes on behind the run change, and a page not
    // handed over yet is dropped.
    setRepeatAction(SliderNoAction);
    if (PressedOnChannel) {
        PressedOnChannel = false;
        const QSignalBlocker silent(this);
        setValue(ValueBeforePress);
    }
}

TSMP_QtWindow::TSMP_QtWindow(QWidget* parent, TSMP_WorkerFactory newWorker)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Controller(*this, std::move(newWorker)) {
    // Before anything here can make the window's accessible interface (a
    // title or a child does, while assistive technology listens): Qt keeps
    // the first interface it made for an object.
    static const bool accessible =
        (QAccessible::installFactory(&TSMP_QtAccessibility::Window<TSMP_QtWindow>), true);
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
    // the connection (weston does, with a minimum and maximum size that
    // agree). There the largest size stays open, and the window goes back to
    // its own size from a maximised or any other one (KeepOwnSize).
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
    TrackBar1 = Control<TSMP_QtTrackBar>(TSMP_ControlId::TrackBar1);
    Operation = Control<TSMP_RadioGroup>(TSMP_ControlId::Operation);
    MemorySize = Control<TSMP_RadioGroup>(TSMP_ControlId::MemorySize);
    GroupBox3 = Control<QGroupBox>(TSMP_ControlId::GroupBox3);
    Edit2 = Control<QLineEdit>(TSMP_ControlId::Edit2);
    CodeType = Control<TSMP_RadioGroup>(TSMP_ControlId::CodeType);
    Timer1 = Control<QTimer>(TSMP_ControlId::Timer1);

    ReadSeparators();

    // Event wiring: every event goes to the run controller.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    TrackBar1->Moved = [this](int position) { Controller.TrackBar1Change(position); };
    const auto groups = {std::pair{Operation, TSMP_Choice::Operation},
                         {MemorySize, TSMP_Choice::MemorySize},
                         {CodeType, TSMP_Choice::CodeType}};
    for (const auto& [group, choice] : groups)
        connect(group, &TSMP_RadioGroup::Click, this, [this, group = group, choice = choice] {
            // The change a click begins ends at a later tick (ShowBusy).
            if (!IsBusy)
                Clicked = group;
            Controller.OperationClick(choice, group->ItemIndex());
            if (!IsBusy)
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
        edit->setFont(TSMP_QtFit::NumberFont(font()));
        widget = edit;
        break;
    }
    case K::CloseButton: {
        auto* button = new QPushButton(caption, parent);
        button->setIcon(TSMP_QtIcon::CloseIcon(palette()));
        // Enter presses it while it has the focus, as a focused button is
        // the active one; it is never the default button, so Enter elsewhere
        // presses nothing, and Esc nothing anywhere.
        button->setAutoDefault(true);
        button->setDefault(false);
        widget = button;
        break;
    }
    case K::TrackBar: {
        // Steps of one and a tick at each position, on both sides.
        auto* slider = new TSMP_QtTrackBar(parent);
        slider->setRange(spec.Min, spec.Max);
        slider->setValue(spec.Initial);
        slider->setPageStep(1);
        slider->setSingleStep(1);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBothSides);
        // While the thumb is dragged it follows the pointer and nothing else
        // happens: the position is handed over once, where the user lets go.
        // Keys, a jump and the wheel still move it, each step handed over at
        // once; the left button on the channel pages it, handed over at the
        // release (TSMP_QtTrackBar).
        slider->setTracking(false);
        widget = slider;
        break;
    }
    case K::RadioGroup: {
        QStringList items;
        for (int32_t i = 0; i < spec.ItemCount; ++i)
            items << QString::fromUtf8(spec.Items[i]);
        widget = new TSMP_RadioGroup(spec.Id, caption, items, spec.Columns, spec.Initial, parent);
        break;
    }
    case K::Timer: {
        auto* timer = new QTimer(this);
        timer->setInterval(spec.Interval);
        // Every tick at its period: Qt's default coarse timer lets a tick
        // come up to 5 % of it early or late.
        timer->setTimerType(Qt::PreciseTimer);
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

void TSMP_QtWindow::Open() {
    Controller.FormShow();
}

void TSMP_QtWindow::Reveal() {
    // The first run, calibration included, has happened before the window is on screen.
    CentreOnScreen();
    show();
    Edit1->setFocus(); // the first control in tab order that takes the focus
}

void TSMP_QtWindow::closeEvent(QCloseEvent* event) {
    if (Controller.FormClose())
        event->accept();
    else
        event->ignore();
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
        // The cross follows the colours and the icon theme of the moment: the
        // window's colours, which the button takes; when they change, the
        // window hears of it before its children do.
        CloseButton->setIcon(TSMP_QtIcon::CloseIcon(palette()));
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & LeftStates()))
        KeepOwnSizeLater();
}

void TSMP_QtWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (KeepsOwnSize && size() != minimumSize())
        KeepOwnSizeLater();
}

Qt::WindowStates TSMP_QtWindow::LeftStates() const {
    // A window manager on X11 keeps a fixed size but in full screen (xfwm4,
    // kwin).
    return KeepsOwnSize ? Qt::WindowMaximized | Qt::WindowFullScreen : Qt::WindowFullScreen;
}

void TSMP_QtWindow::KeepOwnSizeLater() {
    // Once the platform has told all it has to tell of the change: on Wayland
    // the new size may come before the new state (Qt 6.11), and a window
    // that shrank inside the compositor's maximised configure would end the
    // connection.
    if (!OwnSizeQueued) {
        OwnSizeQueued = true;
        QMetaObject::invokeMethod(this, &TSMP_QtWindow::KeepOwnSize, Qt::QueuedConnection);
    }
}

void TSMP_QtWindow::KeepOwnSize() {
    OwnSizeQueued = false;
    // The state left first; the size follows when the platform has left it.
    if (const Qt::WindowStates states = windowState(); states & LeftStates())
        setWindowState(states & ~LeftStates());
    else if (KeepsOwnSize && size() != minimumSize())
        resize(minimumSize());
}

bool TSMP_QtWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // Once the window manager has framed the window, the frame is centred:
    // the first centring could only place the window without it.
    if (!FrameCentred && eventType == "xcb_generic_event_t" &&
        TSMP_X11Desktop::IsFrameExtentsChange(message, winId())) {
        FrameCentred = true;
        QMetaObject::invokeMethod(this, &TSMP_QtWindow::CentreOnScreen, Qt::QueuedConnection);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void TSMP_QtWindow::ReadSeparators() {
    // The application's locale: the system's, followed through its changes,
    // unless the application has set one of its own.
    const QLocale locale;
    Controller.SetSeparators(TSMP_Text::FromSettings(locale.decimalPoint().toStdU16String(),
                                                     locale.groupSeparator().toStdU16String()));
}

QPoint TSMP_QtWindow::CentredIn(const QRect& area, const QSize& size) {
    // On a screen smaller than the window its top left corner, with the title
    // bar and the close box, stays in view.
    return {area.x() + qMax(0, (area.width() - size.width()) / 2),
            area.y() + qMax(0, (area.height() - size.height()) / 2)};
}

void TSMP_QtWindow::CentreOnScreen() {
    // The whole window, its frame too once the window manager has said how
    // wide it is; the position of a window is its frame's.
    if (const QScreen* screen = this->screen())
        move(CentredIn(screen->availableGeometry(), frameGeometry().size()));
}

void TSMP_QtWindow::StartTimer() {
    Timer1->start();
}

void TSMP_QtWindow::StopTimer() {
    Timer1->stop();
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
}

void TSMP_QtWindow::ShowReadings(const std::string& edit1, const std::string& edit2) {
    TSMP_QtFit::ShowText(Edit1, QString::fromStdString(edit1), font());
    TSMP_QtFit::ShowText(Edit2, QString::fromStdString(edit2), font());
}

void TSMP_QtWindow::ShowProgress(int32_t position, int32_t maximum) {
    if (ProgressBar1->maximum() != maximum)
        ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(position);
}

void TSMP_QtWindow::ShowFailure(const std::string& message) {
    TSMP_Application::ShowBox(QString::fromStdString(message));
}

bool TSMP_QtWindow::TFocusControls::GoesOff(QWidget* focus) const {
    for (const TSMP_ControlId id : TSMP_Form::DisableOrder)
        if (const QWidget* control = Window.Widget(id);
            control == focus || control->isAncestorOf(focus))
            return true;
    return false;
}

QWidget* TSMP_QtWindow::TFocusControls::ReturnTo(QWidget* focus) const {
    // The selected item of a group just clicked.
    const TSMP_RadioGroup* clicked = Window.Clicked;
    return clicked && clicked->isAncestorOf(focus) ? clicked->Button(clicked->ItemIndex()) : focus;
}

void TSMP_QtWindow::ShowBusy(bool busy) {
    IsBusy = busy;
    if (busy) {
        TSMP_QtAccessibility::AnnounceBusy(this);
        Focus.ChangeBegins(FocusControls);
        return;
    }
    Focus.ChangeEnds(FocusControls);
    Clicked = nullptr;
    TSMP_QtAccessibility::AnnounceBusy(this);
}
