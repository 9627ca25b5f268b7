// smptest: how well the processor's work scales over 1 to 8 threads.
#include "SMP_Application.h"
#include "SMP_QtWindow.h"
#include "SMP_SingleInstance.h"

#include <exception>

int main(int, char** argv) {
    // The program takes no notice of its arguments: Qt sees only the
    // program's name, so none of Qt's own options (-reverse, -qwindowtitle,
    // -style...) changes the window. Qt's environment variables still serve.
    int argc = 1;
    char* arguments[] = {argv[0], nullptr};
    // A display that cannot be opened, none set included, ends the program
    // with one line and status 1 (TSMP_StartupDefence).
    TSMP_Application::ChoosePlatform();
    // What the desktop handed this launch, before Qt takes it.
    const TSMP_Launch launch = TSMP_Launch::FromEnvironment();
    TSMP_Application application(argc, arguments);
    try {
        TSMP_Application::setApplicationName(TSMP_Application::Title);
        // One copy on a desktop: a second launch brings the first copy's
        // window to the front and ends.
        TSMP_SingleInstance instance(launch);
        if (instance.OtherRuns()) {
            instance.ActivateOther();
            return 0;
        }
        TSMP_QtWindow window;
        window.Open(); // runs and calibrates the first worker; the window appears then
        // A later launch during the first calibration finds the window not
        // shown yet and is let go without it.
        instance.Serve(&window);
        TSMP_Application::exec();
    } catch (const std::exception& error) {
        TSMP_Application::ShowException(error);
    }
    return 0;
}
