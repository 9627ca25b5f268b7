#include "SMP_StartupDefence.h"

#include "SMP_AppInfo.h"
#include "SMP_Failure.h"
#include "SMP_System.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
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
// For the crash handler, which may not call sysconf.
long PageBytes = 0;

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
    Opener = std::this_thread::get_id();
    Opening.store(true);
    HoldStderr();
    // The failing thread's line goes to the real stderr, never into the held one.
    TSMP_System::BeforeFail = [] { EndHolding(false); };
    QtHandler = qInstallMessageHandler(&TSMP_StartupDefence::Message);
    RunTimeTerminate = std::set_terminate(&TSMP_StartupDefence::Terminate);
    PageBytes = sysconf(_SC_PAGESIZE);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer reports crashes itself.)
    struct sigaction crash;
    std::memset(&crash, 0, sizeof crash);
    crash.sa_handler = &TSMP_StartupDefence::Crashed;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    sigaction(SIGSEGV, &crash, nullptr);
    sigaction(SIGBUS, &crash, nullptr);
#endif
    return argc;
}

void TSMP_StartupDefence::DisplayOpened() {
    Opening.store(false);
    EndHolding(true);
    for (const THeldMessage& message : std::exchange(Held, {}))
        QtHandler(message.Type,
                  QMessageLogContext(nullptr, 0, nullptr, message.Category.constData()),
                  message.Text);
}

void TSMP_StartupDefence::Crashed(int) {
    // Libraries below Qt do not all check what malloc gives them: near the
    // address-space limit a null they were given ends the process here (seen
    // with libpng running out of memory while the window's icon was read).
    // That is running out of memory, and ends as such (Fail is safe in a
    // signal handler); any other crash stays a crash: the handler is gone,
    // and the faulting instruction runs again to the default action and its
    // core dump.
    if (!AddressSpaceUsedUp())
        return;
    TSMP_System::Fail(TSMP_Failure::OutOfMemory);
}

bool TSMP_StartupDefence::AddressSpaceUsedUp() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || PageBytes <= 0)
        return false;
    // The first field of statm: the pages mapped.
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[64] = {};
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<unsigned>(text[i] - '0');
    // An allocation that failed was larger than what is left; the largest the
    // window makes (an icon's pixels, a thread's stack) are a few megabytes.
    const unsigned long long headroom = 32ull << 20;
    return pages > 0 &&
           pages * static_cast<unsigned long long>(PageBytes) + headroom >= limit.rlim_cur;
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
        TSMP_System::Fail(
            DisplayFailure(plugins, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))
                .toLocal8Bit()
                .constData());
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
