// smptest: how well the processor's work scales over 1 to 8 threads.
#include "SMP_Controls.h"
#include "SMP_Test.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    // Without a display Qt would abort; say so in one line instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::fputs("smptest: no graphical display (DISPLAY is not set); start it from a desktop "
                   "session\n",
                   stderr);
        return 1;
    }
    TSMP_Application::ChoosePlatform();
    TSMP_Application application(argc, argv);
    try {
        TSMP_Application::setApplicationName(TSMP_Application::Title);
        TSMPTest SMPTest;
        SMPTest.CentreOnScreen();
        SMPTest.show(); // runs and calibrates the first worker before the window appears
        TSMP_Application::exec();
    } catch (const std::exception& error) {
        TSMP_Application::ShowException(QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
