// The test window on Qt: its controls, laid out as on the platform the
// program was made for, and what the run controller tells it to show. The
// behaviour is the run controller's (TSMP_RunController); this is presentation only.
#pragma once

#include "SMP_FocusRule.h"
#include "SMP_RadioGroup.h"
#include "SMP_RunController.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

// TrackBar1: Qt's slider with the channel of the platform the program was
// made for. The left button held on the channel pages the thumb towards the
// pointer, as far as the pointer, and the move is handed over once, at the
// release, as a drag's is; a release that comes while the slider is off
// still ends the press, and no repeat of a press outlives it.
class TSMP_QtTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TSMP_QtTrackBar(QWidget* parent);

    // A move of the user's, handed over once: a key, a notch of the wheel, a
    // jump, the end of a drag or of a press on the channel.
    std::function<void(int)> Moved;

    // Whether the left button is held on the channel.
    bool Paging() const { return PressedOnChannel; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Stepped(int action);
    // The press ended: the repeat stopped, the slider no longer down.
    void EndPress();

    bool PressedOnChannel = false;
    // The position under the pointer where the channel was pressed, and the
    // slider's value before the press.
    int PressValue = 0;
    int ValueBeforePress = 0;
};

class TSMP_QtWindow : public QWidget, public TSMP_View {
    Q_OBJECT
public:
    // The run's workers come from `newWorker` (the program's by default).
    explicit TSMP_QtWindow(QWidget* parent = nullptr,
                           TSMP_WorkerFactory newWorker = SMP_ProgramWorker);
    ~TSMP_QtWindow() override;

    static inline const QString Caption = QString::fromUtf8(TSMP_Form::Caption);

    // Opens the window: its first run begins, and the window appears,
    // centred, once that run stands (Reveal).
    void Open();

    // Centres the window in the part of its screen that windows may use.
    void CentreOnScreen();
    // Where a window of `size` is centred in `area`, moved right and down as
    // far as it takes to keep its top left corner inside.
    static QPoint CentredIn(const QRect& area, const QSize& size);
    // Whether a run change is in progress, as assistive technology is told.
    bool Busy() const { return IsBusy; }

    // What the run controller tells the window.
    void StartTimer() override;
    void StopTimer() override;
    void Reveal() override;
    void ShowBusy(bool busy) override;
    void EnableControls(bool enabled) override;
    void ShowRunCaption(const std::string& caption) override;
    void ShowReadings(const std::string& edit1, const std::string& edit2) override;
    void ShowProgress(int32_t position, int32_t maximum) override;
    void ShowChoice(TSMP_Choice choice, int32_t index) override;
    void ShowFailure(const std::string& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Controls, in creation (and tab) order; a test or an assistive tool
    // finds each by its name in the form (its object name).
    QGroupBox* GroupBox1;
    QProgressBar* ProgressBar1;
    QLineEdit* Edit1;
    QPushButton* CloseButton;
    QGroupBox* GroupBox2;
    TSMP_QtTrackBar* TrackBar1;
    TSMP_RadioGroup* Operation;
    TSMP_RadioGroup* MemorySize;
    QGroupBox* GroupBox3;
    QLineEdit* Edit2;
    TSMP_RadioGroup* CodeType;
    QTimer* Timer1;

    // A control of the form; null for the window itself and the timer.
    QWidget* Widget(TSMP_ControlId id) const {
        return id == TSMP_ControlId::Window
                   ? nullptr
                   : qobject_cast<QWidget*>(Controls[static_cast<size_t>(id)]);
    }

    // The run controller: the window's behaviour and run state.
    TSMP_RunController Controller;

    // Makes a control of the form in its parent, which is made before it.
    QObject* MakeControl(const TSMP_ControlSpec& spec);
    template <class T> T* Control(TSMP_ControlId id) const {
        return qobject_cast<T*>(Controls[static_cast<size_t>(id)]);
    }
    void ReadSeparators();
    TSMP_RadioGroup* Group(TSMP_Choice choice) const;

    QObject* Controls[TSMP_Form::ControlCount] = {};

    // The keyboard focus through a run change: the rule, and this window's
    // controls under it (a control deleted meanwhile is null).
    struct TFocusControls {
        TSMP_QtWindow& Window;
        QWidget* Focused() const { return Window.focusWidget(); }
        QWidget* OwnFocused() const { return Window.focusWidget(); }
        bool GoesOff(QWidget* focus) const;
        void HoldFocus() const { Window.setFocus(Qt::OtherFocusReason); }
        QWidget* ReturnTo(QWidget* focus) const;
        static bool Exists(QWidget*) { return true; }
        static void GiveFocus(QWidget* control) { control->setFocus(Qt::OtherFocusReason); }
    } FocusControls{*this};
    TSMP_FocusRule<QPointer<QWidget>> Focus;
    // The radio group whose click began the run change under way; null otherwise.
    TSMP_RadioGroup* Clicked = nullptr;
    bool IsBusy = false;

    // Whether the window holds its size itself rather than by a fixed size.
    bool KeepsOwnSize = false;
    // The window states it leaves as soon as it is put in them.
    Qt::WindowStates LeftStates() const;
    // Leaves those states and goes back to its size, once the events of the
    // change at hand are all in.
    void KeepOwnSizeLater();
    void KeepOwnSize();
    bool OwnSizeQueued = false;
    // Whether the frame has been centred, its extents known.
    bool FrameCentred = false;
};
