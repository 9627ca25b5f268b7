// The application object meeting a failure it ends the program on, chosen by
// the argument. Each must end this process with the application object's one
// line and status 1; returning from here is a fault.
#include "SMP_Application.h"
#include "address_space_limit.h"

#include <QThread>
#include <QTimer>

#include <cstring>
#include <new>

int main(int argc, char** argv) {
    TSMP_Application application(argc, argv);
    const char* failure = argc > 1 ? argv[1] : "";
    if (std::strcmp(failure, "memory in an event handler") == 0) {
        QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    } else if (std::strcmp(failure, "memory in a thread of Qt's") == 0) {
        QThread* thread = QThread::create([] { throw std::bad_alloc(); });
        thread->start();
    } else if (std::strcmp(failure, "a thread of Qt's refused") == 0) {
        TAddressSpaceLimit limit;
        if (!limit.Lowered)
            return 2;
        QThread* thread = new QThread;
        thread->setStackSize(0xFFFF0000u);
        thread->start();
    } else {
        return 2;
    }
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    return TSMP_Application::exec();
}
