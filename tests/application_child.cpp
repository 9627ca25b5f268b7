// The application object meeting a failure it ends the program on, chosen by
// the argument. Each must end this process with the application object's one
// line and status 1; returning from here is a fault.
#include "SMP_Application.h"
#include "address_space_limit.h"

#include <QThread>
#include <QTimer>

#include <cstdlib>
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
    } else if (std::strcmp(failure, "a library's unchecked allocation") == 0 ||
               std::strcmp(failure, "a crash with room to spare") == 0) {
        // What a library does with a malloc it does not check: with the
        // address space used up, the null it was given; with room, a plain fault.
        // In force until the process ends.
        auto* limit = new TAddressSpaceLimit(std::strcmp(failure, "a crash with room to spare") == 0
                                                 ? rlim_t(1) << 30
                                                 : rlim_t(4) << 20);
        if (!limit->Lowered)
            return 2;
        QTimer::singleShot(0, [] {
            volatile char* pixels = static_cast<char*>(std::malloc(64u << 20));
            if (pixels)
                pixels = nullptr; // room to spare: crash all the same
            pixels[0] = 1;
        });
    } else {
        return 2;
    }
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    return TSMP_Application::exec();
}
