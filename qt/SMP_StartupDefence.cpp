#include "SMP_StartupDefence.h"

#include "SMP_AppInfo.h"
#include "SMP_Failure.h"
#include "SMP_System.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <netdb.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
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

namespace {
// Whether a stream socket to `address` connects within two seconds.
bool Connects(const sockaddr* address, socklen_t length, int family) {
    const int probe = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    bool connected = connect(probe, address, length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{probe, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = poll(&wait, 1, 2000) == 1 &&
                    getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(probe);
    return connected;
}

// A Unix socket by its path; an abstract one when `abstract`.
bool UnixSocketConnects(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               path.size() + (abstract ? 0 : 1));
    return Connects(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

// The X server of a DISPLAY value ([host]:number[.screen], or a socket's path):
// on this machine through its socket (abstract or in /tmp/.X11-unix), on
// another through TCP port 6000 + number.
bool XServerAnswers(const char* display) {
    if (!display || !*display)
        return false;
    const std::string name(display);
    if (name[0] == '/')
        return UnixSocketConnects(name, false);
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = name.substr(0, colon);
    if (const size_t slash = host.find('/'); slash != std::string::npos)
        host = host.substr(slash + 1); // "tcp/host", "unix/"
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.empty() || number.size() > 4 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return UnixSocketConnects(path, true) || UnixSocketConnects(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return false;
    bool answers = false;
    for (const addrinfo* at = found; at && !answers; at = at->ai_next)
        answers = Connects(at->ai_addr, at->ai_addrlen, at->ai_family);
    freeaddrinfo(found);
    return answers;
}

// The Wayland compositor of a WAYLAND_DISPLAY value (a socket's name in
// XDG_RUNTIME_DIR, or its path; wayland-0 when unset).
bool CompositorAnswers(const char* waylandDisplay) {
    const std::string name = waylandDisplay && *waylandDisplay ? waylandDisplay : "wayland-0";
    if (name[0] == '/')
        return UnixSocketConnects(name, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && UnixSocketConnects(std::string(runtime) + "/" + name, false);
}
} // namespace

bool TSMP_StartupDefence::DisplayAnswers(const QStringList& plugins, const char* display,
                                         const char* waylandDisplay) {
    for (const QString& plugin : plugins) {
        if (plugin == QLatin1String("offscreen") || plugin == QLatin1String("minimal"))
            return true; // no server to reach
        if (plugin == QLatin1String("xcb") && XServerAnswers(display))
            return true;
        if (plugin.startsWith(QLatin1String("wayland")) && CompositorAnswers(waylandDisplay))
            return true;
    }
    return false;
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
        // Near the address-space limit Qt fails to map its platform plugin
        // or what the plugin needs, and says that it could not connect to the
        // display: when the display answers a plain connect, that was running
        // out of memory.
        const char* display = std::getenv("DISPLAY");
        const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
        if (AddressSpaceUsedUp() && DisplayAnswers(plugins, display, waylandDisplay))
            TSMP_System::Fail(TSMP_Failure::OutOfMemory);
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
