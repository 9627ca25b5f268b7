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
    } else if (std::strcmp(failure, "a fault near the address-space limit") == 0 ||
               std::strcmp(failure, "a fault with room to spare") == 0) {
        // What a library does with a malloc it does not check: near the
        // limit the allocation fails and the null is written to; with room,
        // a plain fault all the same. In force until the process ends.
        const bool room = std::strcmp(failure, "a fault with room to spare") == 0;
        auto* limit = new TAddressSpaceLimit(room ? rlim_t(1) << 30 : rlim_t(4) << 20);
        if (!limit->Lowered)
            return 2;
        QTimer::singleShot(0, [] {
            volatile char* pixels = static_cast<char*>(std::malloc(64u << 20));
            if (pixels)
                pixels = nullptr;
            pixels[0] = 1;
        });
    } else {
        return 2;
    }
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    return TSMP_Application::exec();
}
