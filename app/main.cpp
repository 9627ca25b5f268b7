// smptest: how well the processor's work scales over 1 to 8 threads.
#include "SMP_Application.h"
#include "SMP_Test.h"

#include <exception>
#include <new>

int main(int argc, char** argv) {
    // A display that cannot be opened, none set included, ends the program
    // with one line from the application object and status 1.
    TSMP_Application::ChoosePlatform();
    TSMP_Application application(argc, argv);
    try {
        TSMP_Application::setApplicationName(TSMP_Application::Title);
        TSMPTest SMPTest;
        SMPTest.CentreOnScreen();
        SMPTest.show(); // runs and calibrates the first worker before the window appears
        TSMP_Application::exec();
    } catch (const std::bad_alloc&) {
        TSMP_Application::Fail(TSMP_Application::MemoryFailure);
    } catch (const std::exception& error) {
        TSMP_Application::ShowException(QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
