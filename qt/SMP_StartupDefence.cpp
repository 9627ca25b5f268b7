#include "SMP_StartupDefence.h"

#include "SMP_AppInfo.h"
#include "SMP_Failure.h"
#include "SMP_Form.h"
#include "SMP_System.h"
#include "SMP_Worker.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
// Qt's own handler, which prints the messages the program lets through.
QtMessageHandler QtHandler = nullptr;
// What ends an uncaught exception that is not the program's to report.
std::terminate_handler RunTimeTerminate = nullptr;

// While the display is being opened the messages of the thread opening it are
// held back: if the display cannot be opened the program ends with one line of
// its own instead. Set before any other thread exists.
std::thread::id Opener;
std::atomic<bool> Opening{false};
struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};
QList<THeldMessage> Held; // the opening thread's only

// Libraries below Qt (the Wayland client, for one) write to stderr directly;
// that is held back in a memory file while the display is being opened.
// Whoever puts stderr back first takes both descriptors.
std::atomic<int> SavedStderr{-1};
std::atomic<int> HeldStderr{-1};

void HoldStderr() {
    std::fflush(stderr);
    const int held = memfd_create("smptest-start-up", 0);
    const int saved = held >= 0 ? dup(STDERR_FILENO) : -1;
    if (saved < 0 || dup2(held, STDERR_FILENO) < 0) {
        if (held >= 0)
            close(held);
        if (saved >= 0)
            close(saved);
        return;
    }
    HeldStderr.store(held);
    SavedStderr.store(saved);
}

// Puts stderr back; `replay` writes out what was held. Without it, only calls
// that are safe in a signal handler: the program is failing.
void EndHolding(bool replay) {
    const int saved = SavedStderr.exchange(-1);
    if (saved < 0)
        return;
    const int held = HeldStderr.exchange(-1);
    if (replay)
        std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    if (replay) {
        char block[4096];
        for (off_t at = 0;;) {
            const ssize_t got = pread(held, block, sizeof block, at);
            if (got <= 0 || write(STDERR_FILENO, block, static_cast<size_t>(got)) != got)
                break;
            at += got;
        }
    }
    close(held);
}
} // namespace

int& TSMP_StartupDefence::Begin(int& argc) {
    // glibc gives each thread that first allocates or frees a heap of its
    // own, reserving 64 MB of address space each, up to eight per processor:
    // under an address-space limit those reservations took what the workers'
    // buffers needed, in amounts that depend on the processors and on which
    // threads happened to allocate. One heap for every thread: the workers
    // allocate nothing while they count, and Qt's threads little.
    mallopt(M_ARENA_MAX, 1);
    RunTimeTerminate = std::set_terminate(&TSMP_StartupDefence::Terminate);
    RefuseSmallAddressSpace();
    Opener = std::this_thread::get_id();
    Opening.store(true);
    HoldStderr();
    // The failing thread's line goes to the real stderr, never into the held one.
    TSMP_System::BeforeFail = [] { EndHolding(false); };
    QtHandler = qInstallMessageHandler(&TSMP_StartupDefence::Message);
    return argc;
}

uint64_t TSMP_StartupDefence::AddressSpaceNeedKB() {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // What is mapped now: the program and the libraries it is linked with
    // (the first field of statm, in pages). Read without the C library's
    // buffers: the limit may leave little.
    uint64_t mapped = 0;
    if (const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC); statm >= 0) {
        char text[64] = {};
        const ssize_t length = read(statm, text, sizeof text - 1);
        close(statm);
        for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            mapped = mapped * 10 + uint64_t(text[i] - '0');
        mapped *= page;
    }
    // A thread whose creator names no stack size (all of Qt's) gets the
    // default, which RLIMIT_STACK sets (8 MB as a rule), and a guard page.
    size_t stack = 8u << 20, guard = page;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_getguardsize(&defaults, &guard);
        pthread_attr_destroy(&defaults);
    }
    // Qt's own threads: the display connection's reader, D-Bus's, the
    // painting pool's, which has one per processor the program may run on
    // at most, and room for two of glib's.
    cpu_set_t cpus;
    const uint64_t processors =
        sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? uint64_t(CPU_COUNT(&cpus)) : 64;
    const uint64_t qtThreads = processors + 4;
    // A worker at the largest buffer: the buffer's block and the histogram's,
    // each with a page more for its header, and its stack with a guard page.
    const uint64_t buffer =
        uint64_t(TSMP_Workload::BufferKB(TSMP_Workload::MemorySizeCount - 1)) * 1024;
    const uint64_t worker = buffer + page + page + TSMP_WorkerSystem{}.StackBytes + page;
    // What Qt maps beyond the libraries the program is linked with, measured
    // at the largest run with room to spare: its platform plugin and the
    // libraries that loads, the fonts, the heap, the window's images.
    const uint64_t toolkit = uint64_t(ToolkitKB) * 1024;
    return (mapped + toolkit + qtThreads * (stack + guard) + TSMP_Workload::MaxWorkers * worker) /
           1024;
}

void TSMP_StartupDefence::RefuseSmallAddressSpace() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const uint64_t limitKB = uint64_t(limit.rlim_cur) / 1024;
    if (const uint64_t needKB = AddressSpaceNeedKB(); limitKB < needKB)
        TSMP_System::Fail(TSMP_Failure::AddressSpaceTooSmall(limitKB, needKB).c_str());
}

void TSMP_StartupDefence::DisplayOpened() {
    Opening.store(false);
    EndHolding(true);
    for (const THeldMessage& message : std::exchange(Held, {}))
        QtHandler(message.Type,
                  QMessageLogContext(nullptr, 0, nullptr, message.Category.constData()),
                  message.Text);
}

QString TSMP_StartupDefence::DisplayFailure(const QStringList& plugins, const char* display,
                                            const char* waylandDisplay) {
    QStringList displays;
    for (const QString& plugin : plugins) {
        const bool wayland = plugin.startsWith(QLatin1String("wayland"));
        if (!wayland && plugin != QLatin1String("xcb")) {
            displays << QStringLiteral("platform \"%1\"").arg(plugin);
            continue;
        }
        const QString variable = QLatin1String(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
        const char* name = wayland ? waylandDisplay : display;
        const QString shown = !name    ? variable + QStringLiteral(" is not set")
                              : !*name ? variable + QStringLiteral(" is empty")
                                       : QStringLiteral("%1=\"%2\"").arg(variable, name);
        if (!displays.contains(shown))
            displays << shown;
    }
    return QStringLiteral(SMP_APP_NAME ": could not open a display (%1)").arg(displays.join(", "));
}

void TSMP_StartupDefence::Message(QtMsgType type, const QMessageLogContext& context,
                                  const QString& text) {
    // Qt's threads say nothing of their own when the system refuses them:
    // QThread::start logs the refusal (as a critical message in some Qt
    // versions, a warning in others) and carries on as if the thread ran,
    // and Qt would wait for the thread's work for ever. (Workers are not Qt's
    // threads: the call that starts one reports its refusal.)
    if (type != QtDebugMsg && type != QtInfoMsg &&
        text.startsWith(QLatin1String("QThread::start: ")))
        TSMP_System::Fail(TSMP_Failure::ThreadRefused);
    if (Opening.load() && std::this_thread::get_id() == Opener) {
        if (type != QtFatalMsg) {
            Held.append({type, QByteArray(context.category), text});
            return;
        }
        // Qt could not open a display and would abort: the platforms it
        // tried are named in what it said, else it is the one asked for.
        QStringList plugins;
        static const QRegularExpression named(QStringLiteral("platform plugin \"([^\"]+)\""));
        for (const THeldMessage& message : Held)
            if (const QRegularExpressionMatch match = named.match(message.Text); match.hasMatch())
                plugins << match.captured(1);
        if (plugins.isEmpty())
            plugins << qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb"))
                           .section(QLatin1Char(':'), 0, 0);
        const char* display = std::getenv("DISPLAY");
        const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
        TSMP_System::Fail(
            DisplayFailure(plugins, display, waylandDisplay).toLocal8Bit().constData());
    }
    QtHandler(type, context, text);
}

void TSMP_StartupDefence::Terminate() {
    // Memory that Qt's own code (an image decoder, a painting thread) could
    // not have is the end of the program, wherever it ran out; any other
    // exception ends it the run time's way.
    try {
        if (const std::exception_ptr uncaught = std::current_exception())
            std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
        TSMP_System::Fail(TSMP_Failure::OutOfMemory);
    } catch (...) {
    }
    if (RunTimeTerminate)
        RunTimeTerminate();
    std::abort();
}
