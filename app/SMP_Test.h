// The test window: its controls, the run controller that stops, starts and
// calibrates the workers, and the display of their rates.
#pragma once

#include "SMP_Calibration.h"
#include "SMP_Controls.h"
#include "SMP_Text.h"
#include "SMP_Thread.h"

#include <QAccessibleInterface>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class TSMPTest : public QWidget {
    Q_OBJECT
public:
    explicit TSMPTest(QWidget* parent = nullptr);
    ~TSMPTest() override;

    static inline const QString Caption = QStringLiteral("Symmetrical Multi-Processing Test");
    enum { MaxTasks = 8 };

    // Controls, in creation (and tab) order.
    QGroupBox* GroupBox1;
    QProgressBar* ProgressBar1;
    QLineEdit* Edit1;
    QPushButton* CloseButton;
    QGroupBox* GroupBox2;
    QSlider* TrackBar1;
    TSMP_RadioGroup* Operation;
    TSMP_RadioGroup* MemorySize;
    QGroupBox* GroupBox3;
    QLineEdit* Edit2;
    TSMP_RadioGroup* CodeType;
    QTimer* Timer1;

    // Run state.
    int32_t TaskCount = 0;
    TSMP_Thread* Tasks[MaxTasks] = {};
    int32_t TotalCount = 0;
    int32_t BaseCount = 0;
    double TotalBytes = 0.0;

    // The Operation and MemorySize selections as the workers read them.
    TSMP_Selection Selection;
    // The regional separators of the numbers shown.
    TSMP_Separators Separators;

    // Makes a suspended worker for a CodeType code: 0 "Assembly", otherwise "C++".
    std::function<TSMP_Thread*(int32_t codeType)> NewWorker;

    // Event handlers.
    void FormShow(QObject* sender);
    void FormClose(QObject* sender);
    void TrackBar1Change(QObject* sender);
    void OperationClick(QObject* sender);
    void Timer1Timer(QObject* sender);

    // The two halves of a timer tick.
    void SamplingStep();
    void DisplayStep();

    // Centres the window in the part of its screen that windows may use.
    void CentreOnScreen();
    // Where a window of `size` is centred in `area`, moved right and down as
    // far as it takes to keep its top left corner inside.
    static QPoint CentredIn(const QRect& area, const QSize& size);
    // The font of the two rate fields: the window's, condensed.
    static QFont NumberFont(const QFont& font);
    // Shows `text` in a field unless it shows it already, in the field's
    // number font or, when the text needs it, a narrower or smaller one, with
    // its first character at the left edge.
    void ShowText(QLineEdit* field, const QString& text);
    // The width a field has for its text without scrolling it.
    static int TextRoom(const QLineEdit* field);
    // The Close button's icon: the icon theme's where it has one, otherwise a
    // cross in the button's text colour.
    QIcon CloseIcon() const;
    // Whether a run change is in progress, as assistive technology is told.
    bool Busy() const { return Changes > 0; }
    // The window as assistive technology sees it: a frame that is busy
    // while the run changes.
    static QAccessibleInterface* AccessibleWindow(const QString& key, QObject* object);

signals:
    // GroupBox2 shows the new number of tasks.
    void RunChanged(int32_t taskCount);
    // A calibration has taken its last sample as 100 percent.
    void Calibrated(int32_t baseCount);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ChangeRun(int32_t count);
    void RunTasks(int32_t count);
    void ReadSelection();
    bool Calibrate(int32_t& last);
    void StartTask(int32_t slot);
    void StopTasks();
    void FinishRunChange();
    // A run change as the user sees it, one or two calls of RunTasks: the
    // window is busy and holds the keyboard focus from the first Begin to
    // the last End.
    void BeginChange();
    void EndChange();
    void AnnounceBusy();
    void ReadSeparators();

    // The track bar position of the latest run change that stood.
    int32_t Position = 1;

    // The control that had the keyboard focus when the current run change
    // began, and the one that had it once the controls were disabled.
    QPointer<QWidget> FocusBeforeChange;
    QPointer<QWidget> FocusAfterDisabling;
    // Run changes begun and not yet ended.
    int Changes = 0;

    // Whether the window holds its size itself rather than by a fixed size.
    bool KeepsOwnSize = false;
    bool Shown = false;
    bool RunChanging = false;
    bool CloseRequested = false;
    // The calibration under way, fed by every tick's sampling step; null outside one.
    TSMP_Calibration* Calibration = nullptr;
};
