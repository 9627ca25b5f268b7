// The test window as tests and benchmarks see it from outside: its controls
// found by their names in the form (their object names), as any observer of
// the window finds them, and the run as the controller makes and shows it.
#pragma once

#include "SMP_Form.h"
#include "SMP_QtWindow.h"
#include "SMP_RadioGroup.h"
#include "live_blocks.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

// The controls of a window, each looked up once by its name in the form.
struct TWindowControls {
    explicit TWindowControls(const QWidget& window) : Window(window) {}

    // A control of the form; null for the window itself and the timer.
    QWidget* Widget(TSMP_ControlId id) const {
        if (id == TSMP_ControlId::Window)
            return nullptr;
        const TSMP_ControlSpec& spec = TSMP_Form::Of(id);
        return spec.Kind == TSMP_ControlKind::Timer ? nullptr : Find<QWidget>(spec.Name);
    }

private:
    const QWidget& Window;

    template <class T> T* Find(const char* name) const {
        T* control = Window.findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("the window has no control %s of its kind", name);
        return control;
    }

public:
    QGroupBox* const GroupBox1 = Find<QGroupBox>("GroupBox1");
    QProgressBar* const ProgressBar1 = Find<QProgressBar>("ProgressBar1");
    QLineEdit* const Edit1 = Find<QLineEdit>("Edit1");
    QPushButton* const CloseButton = Find<QPushButton>("CloseButton");
    QGroupBox* const GroupBox2 = Find<QGroupBox>("GroupBox2");
    TSMP_QtTrackBar* const TrackBar1 = Find<TSMP_QtTrackBar>("TrackBar1");
    TSMP_RadioGroup* const Operation = Find<TSMP_RadioGroup>("Operation");
    TSMP_RadioGroup* const MemorySize = Find<TSMP_RadioGroup>("MemorySize");
    QGroupBox* const GroupBox3 = Find<QGroupBox>("GroupBox3");
    QLineEdit* const Edit2 = Find<QLineEdit>("Edit2");
    TSMP_RadioGroup* const CodeType = Find<TSMP_RadioGroup>("CodeType");
    QTimer* const Timer1 = Find<QTimer>("Timer1");
};

// The window a test drives. Its workers run the program's kernels on `clock`
// (the system's by default), their bodies counted (TLiveBlocks::Bodies()).
// It follows the run through what the controller asks of the window: the
// workers it has made, the controls it turns off for a run change and the
// captions it shows.
class TTestWindow : public TSMP_QtWindow {
public:
    explicit TTestWindow(TSMP_Clock clock = {})
        : TSMP_QtWindow(nullptr, [this, clock](const TSMP_Selection& selection, int32_t codeType) {
              ++Made;
              MadeSelection = selection;
              MadeCodeType = codeType;
              return selection.NewWorker(codeType, TLiveBlocks::System(clock));
          }) {}

    const TWindowControls Form{*this};

    // A run change is under way: from the controls turned off for it to
    // their turning on at its end.
    bool RunChanging() const { return ControlsOff; }
    // How many workers the controller has had made in this window.
    int WorkersMade() const { return Made; }
    // The choice the last worker made was built with: once a run stands,
    // the one each of its workers runs.
    int32_t MadeWith(TSMP_Choice choice) const {
        switch (choice) {
        case TSMP_Choice::Operation:
            return MadeSelection.Operation;
        case TSMP_Choice::MemorySize:
            return MadeSelection.MemorySize;
        case TSMP_Choice::CodeType:
            return MadeCodeType;
        case TSMP_Choice::WorkerCount:
            break;
        }
        return -1;
    }

    // GroupBox2's captions in the order the controller had them shown.
    QStringList Captions;

    void EnableControls(bool enabled) override {
        ControlsOff = !enabled;
        TSMP_QtWindow::EnableControls(enabled);
    }
    void ShowRunCaption(const std::string& caption) override {
        TSMP_QtWindow::ShowRunCaption(caption);
        Captions << QString::fromStdString(caption);
    }

private:
    bool ControlsOff = false;
    int Made = 0;
    TSMP_Selection MadeSelection;
    int32_t MadeCodeType = TSMP_Form::InitialCodeType;
};

// GroupBox2's caption for a run of `tasks` workers.
inline QString RunCaption(int32_t tasks) {
    return QString::fromStdString(TSMP_RunController::RunCaption(tasks));
}
