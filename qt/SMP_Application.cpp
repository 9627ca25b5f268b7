/*
 * Brings Qt up between two start-up defence calls, then routes exceptions that escape event
 * handlers from notify through ShowException to a modal box.
 */
#include "SMP_Application.h"

#include "SMP_Failure.h"
#include "SMP_StartupDefence.h"

#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>

// Begin runs while the base's arguments are evaluated, so before QApplication opens the display.
TSMP_Application::TSMP_Application(int& argc, char** argv)
    : QApplication(TSMP_StartupDefence::Begin(argc), argv) {
    TSMP_StartupDefence::DisplayOpened();
    // The desktop finds its entry for the window by this name. The icon is the
    // installed theme's, else the one built in.
    setDesktopFileName(Id);
    QIcon builtIn;
    for (QDirIterator png(QStringLiteral(":/icon"), QDir::Files, QDirIterator::Subdirectories);
         png.hasNext();)
        builtIn.addFile(png.next());
    setWindowIcon(QIcon::fromTheme(Id, builtIn));
}

void TSMP_Application::ChoosePlatform() {
    // An empty variable counts as unset, so an empty DISPLAY leaves the choice of platform to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool TSMP_Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    // Reached only after a caught exception: the event then counts as not handled.
    return false;
}

void TSMP_Application::ShowException(const std::exception& error) {
    ShowBox(QString::fromStdString(TSMP_Failure::ExceptionBox(error))); // UTF-8
}

void TSMP_Application::ShowBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok);
    box.exec();
}
