#include "SMP_SingleInstance.h"

#include "SMP_Application.h"
#include "SMP_X11Desktop.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long a later launch waits for the first copy to answer, and the first
// copy for the later launch's message: each is idle between events, so it
// answers at once; bounded all the same.
constexpr int AnswerMs = 2000;
// More than a startup ID and a token take.
constexpr qsizetype MessageMax = 4096;

const QByteArray StartupIdKey = QByteArrayLiteral("DESKTOP_STARTUP_ID=");
const QByteArray TokenKey = QByteArrayLiteral("XDG_ACTIVATION_TOKEN=");

// A local stream socket's address for a path; false when the path is too
// long for one.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

// The one line that says the program runs without the guard, and why.
void SayUnguarded(const QString& path, const char* what) {
    std::fprintf(stderr,
                 "smptest: %s is not %s of this user's own: running without the one-copy "
                 "guard\n",
                 QFile::encodeName(path).constData(), what);
}

// Whether nothing is at `path`, or, the path itself and not what a link
// there points to, a `type` (S_IFREG, S_IFSOCK) of the user's.
bool AbsentOrOwn(const QString& path, mode_t type) {
    struct stat status = {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT;
    return (status.st_mode & S_IFMT) == type && status.st_uid == getuid();
}

// The user's runtime folder; where a session sets none, a folder of the
// user's own in the temporary folder, made with mode 700, or found so: a
// folder, not a link, the user's, mode 700. "" when neither can be had (and
// then anything found at the folder's place is left as it is): the program
// then runs without the lock, as every copy did before.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    const QString folder =
        QDir::tempPath() + '/' + TSMP_Application::Id + '-' + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    const bool made = mkdir(path.constData(), S_IRWXU) == 0;
    const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status = {};
    bool own = descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == getuid();
    // Just made by this program: mode 700 whatever the umask took away.
    if (own && made)
        own = fchmod(descriptor, S_IRWXU) == 0 && fstat(descriptor, &status) == 0;
    own = own && (status.st_mode & 07777) == S_IRWXU;
    if (descriptor >= 0)
        close(descriptor);
    if (own)
        return folder;
    SayUnguarded(folder, "a folder with mode 700");
    return {};
}

// Up to MessageMax bytes from `socket` until the other end is done writing,
// or AnswerMs has passed.
QByteArray ReadMessage(int socket) {
    QByteArray message;
    char buffer[512];
    for (pollfd ready{socket, POLLIN, 0};
         message.size() < MessageMax && poll(&ready, 1, AnswerMs) > 0;) {
        const ssize_t got = ::read(socket, buffer, sizeof buffer);
        if (got <= 0)
            break;
        message.append(buffer, got);
    }
    return message.left(MessageMax);
}
} // namespace

TSMP_Launch TSMP_Launch::FromEnvironment() {
    return {qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
}

QByteArray TSMP_Launch::Message() const {
    // One line each; a value that would break its line is left out.
    QByteArray message;
    for (const auto& [key, value] :
         {std::pair{StartupIdKey, StartupId}, {TokenKey, ActivationToken}})
        if (!value.isEmpty() && !value.contains('\n') && !value.contains('\0'))
            message += key + value + '\n';
    return message;
}

TSMP_Launch TSMP_Launch::FromMessage(const QByteArray& message) {
    TSMP_Launch launch;
    for (const QByteArray& line : message.split('\n')) {
        if (line.startsWith(StartupIdKey))
            launch.StartupId = line.mid(StartupIdKey.size());
        else if (line.startsWith(TokenKey))
            launch.ActivationToken = line.mid(TokenKey.size());
    }
    return launch;
}

QString TSMP_SingleInstance::NameFor(const QString& waylandDisplay, const QString& xDisplay) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    if (!waylandDisplay.isEmpty())
        return TSMP_Application::Id + QStringLiteral("-wayland-") +
               QString(waylandDisplay).replace(unsafe, QStringLiteral("_"));
    if (xDisplay.isEmpty())
        return {};
    QString screenless = xDisplay;
    // ":0" and ":0.0" are one display; its screens are one desktop.
    static const QRegularExpression screen(QStringLiteral("(:[0-9]+)\\.[0-9]+$"));
    screenless.replace(screen, QStringLiteral("\\1"));
    return TSMP_Application::Id + QStringLiteral("-x11-") +
           screenless.replace(unsafe, QStringLiteral("_"));
}

TSMP_SingleInstance::TSMP_SingleInstance(const TSMP_Launch& launch) : Launch(launch) {
    const QString platform = QGuiApplication::platformName();
    const bool x11 = platform == QLatin1String("xcb");
    if (!x11 && !platform.startsWith(QLatin1String("wayland")))
        return;
    QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (wayland.isEmpty() && !x11)
        wayland = QStringLiteral("wayland-0"); // where Qt connects then
    Name = NameFor(wayland, x11 ? qEnvironmentVariable("DISPLAY") : QString());
    if (Name.isEmpty())
        return;
    Folder = RuntimeFolder();
    if (Folder.isEmpty())
        return;
    const QString lockPath = Folder + '/' + Name + QStringLiteral(".lock");
    if (!AbsentOrOwn(lockPath, S_IFREG)) {
        SayUnguarded(lockPath, "a file");
        return;
    }
    Lock = std::make_unique<QLockFile>(lockPath);
    // Taken over only from a process that no longer runs, however old.
    Lock->setStaleLockTime(0);
    if (!Lock->tryLock(0)) {
        FOtherRuns = Lock->error() == QLockFile::LockFailedError;
        Lock.reset();
    }
}

QString TSMP_SingleInstance::SocketPath() const {
    return Folder + '/' + Name + QStringLiteral(".socket");
}

TSMP_SingleInstance::~TSMP_SingleInstance() {
    if (Server >= 0) {
        close(Server);
        QFile::remove(SocketPath());
    }
}

void TSMP_SingleInstance::ActivateOther() const {
    // Whether the first copy has ended this launch's startup feedback.
    bool ended = false;
    sockaddr_un address;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Nobody listening yet: the first copy's window is not shown.
    if (socket >= 0 && AbsentOrOwn(SocketPath(), S_IFSOCK) && AddressOf(SocketPath(), address) &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray message = Launch.Message();
        if (send(socket, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL) ==
            message.size())
            shutdown(socket, SHUT_WR);
        // The first copy brings its window to the front, answers, and
        // closes the connection.
        ended = ReadMessage(socket) == "1";
    }
    if (socket >= 0)
        close(socket);
    if (!ended && !Launch.StartupId.isEmpty())
        TSMP_X11Desktop::EndStartup(Launch.StartupId);
}

void TSMP_SingleInstance::Serve(QWidget* window) {
    if (!Lock)
        return;
    Window = window;
    sockaddr_un address;
    if (!AddressOf(SocketPath(), address))
        return;
    if (!AbsentOrOwn(SocketPath(), S_IFSOCK)) {
        SayUnguarded(SocketPath(), "a socket");
        return;
    }
    Server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Server < 0)
        return;
    // A socket left by a copy that was killed answers nobody; the lock says
    // that copy has gone.
    unlink(address.sun_path);
    // The runtime folder is the user's own; the socket is too.
    if (::bind(Server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(Server, 4) != 0) {
        close(Server);
        Server = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(Server, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Answer(); });
}

void TSMP_SingleInstance::Answer() {
    for (int connection; (connection = accept4(Server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        const char ended = Activate(TSMP_Launch::FromMessage(ReadMessage(connection))) ? '1' : '0';
        send(connection, &ended, 1, MSG_NOSIGNAL);
        close(connection);
    }
}

bool TSMP_SingleInstance::Activate(const TSMP_Launch& launch) {
    if (!Window || !Window->isVisible())
        return false;
    if (Window->isMinimized())
        Window->showNormal();
    Window->raise();
    if (TSMP_X11Desktop::IsOn()) {
        // The window manager decides, with the time of the launch the user
        // asked for (its startup ID's): _NET_ACTIVE_WINDOW. Qt's own request
        // after it carries the time of the last event the window had, and
        // without a window manager Qt gives the window the input focus.
        TSMP_X11Desktop::RequestActive(*Window, launch.StartupId);
        Window->activateWindow();
        return TSMP_X11Desktop::EndStartup(launch.StartupId);
    }
    // Qt's Wayland platform asks the compositor with xdg_activation_v1 and
    // the token it finds in XDG_ACTIVATION_TOKEN, which it then unsets.
    if (!launch.ActivationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", launch.ActivationToken);
    Window->activateWindow();
    return false;
}
