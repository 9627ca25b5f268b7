// The application object: start-up, the platform it uses, its title and
// desktop identity, and the exception box. What it does against the failures
// it ends the program on is TSMP_StartupDefence's.
#pragma once

#include "SMP_AppInfo.h"
#include "SMP_Form.h"

#include <QApplication>

#include <exception>

// Its title, its desktop identity and icon, and the box that shows an
// exception escaping an event handler, after which the program goes on.
class TSMP_Application : public QApplication {
    Q_OBJECT
public:
    TSMP_Application(int& argc, char** argv);

    // The name on the task bar and the caption of message boxes.
    static inline const QString Title = QString::fromLatin1(TSMP_Form::Title);
    // The name of its desktop entry and icon.
    static inline const QString Id = QStringLiteral(SMP_APP_ID);

    bool notify(QObject* receiver, QEvent* event) override;

    // Called before the application object exists. On a Wayland desktop Qt
    // draws the title bar itself, cuts the title short and offers a maximise
    // button for the fixed-size window; through XWayland the desktop draws the
    // frame as it does for every X program. So where an X display is at hand
    // and the user has chosen no platform, the program uses it.
    static void ChoosePlatform();

    // An exception caught around an event or around start-up, as the core
    // has it (TSMP_Failure::ExceptionBox): out of memory ends the program,
    // any other is shown in the box.
    static void ShowException(const std::exception& error);
    // The box: the application title as caption, a stop icon and an OK button.
    static void ShowBox(const QString& text);
};
