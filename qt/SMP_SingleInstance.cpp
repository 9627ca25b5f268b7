#include "SMP_SingleInstance.h"

#include "SMP_Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWidget>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long a later launch waits for the first copy to answer: it is idle
// between events, so it answers at once; bounded all the same.
constexpr int AnswerMs = 2000;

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

// The display the platform connects to, as its environment names it.
QString DisplayName(const QString& platform) {
    if (platform == QLatin1String("xcb"))
        return qEnvironmentVariable("DISPLAY");
    if (platform.startsWith(QLatin1String("wayland")))
        return qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return {};
}

// The user's runtime folder; where a session sets none, a folder of the
// user's own in the temporary folder. "" when neither can be had: the
// program then runs without the lock, as every copy did before.
QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    const QString folder =
        QDir::tempPath() + '/' + TSMP_Application::Id + '-' + QString::number(getuid());
    QDir().mkdir(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
    return info.isDir() && info.ownerId() == getuid() &&
                   info.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
               ? folder
               : QString();
}
} // namespace

QString TSMP_SingleInstance::NameFor(const QString& platform, const QString& display) {
    if (display.isEmpty())
        return {};
    QString screenless = display;
    // ":0" and ":0.0" are one display; its screens are one desktop.
    static const QRegularExpression screen(QStringLiteral("(:[0-9]+)\\.[0-9]+$"));
    screenless.replace(screen, QStringLiteral("\\1"));
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return TSMP_Application::Id + '-' + QString(platform).replace(unsafe, QStringLiteral("_")) +
           '-' + screenless.replace(unsafe, QStringLiteral("_"));
}

TSMP_SingleInstance::TSMP_SingleInstance() {
    const QString platform = QGuiApplication::platformName();
    Name = NameFor(platform, DisplayName(platform));
    if (Name.isEmpty())
        return;
    Folder = RuntimeFolder();
    if (Folder.isEmpty())
        return;
    Lock = std::make_unique<QLockFile>(Folder + '/' + Name + QStringLiteral(".lock"));
    // Taken over only from a process that no longer runs, however old.
    Lock->setStaleLockTime(0);
    if (!Lock->tryLock(0)) {
        Other = Lock->error() == QLockFile::LockFailedError;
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
    sockaddr_un address;
    if (!AddressOf(SocketPath(), address))
        return;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    // Nobody listening yet: the first copy's window is not shown.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // The first copy brings its window to the front, then closes the
        // connection.
        pollfd answer{socket, POLLIN, 0};
        if (poll(&answer, 1, AnswerMs) > 0) {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(socket, &byte, 1);
        }
    }
    close(socket);
}

void TSMP_SingleInstance::Serve(QWidget* window) {
    if (!Lock)
        return;
    Window = window;
    sockaddr_un address;
    if (!AddressOf(SocketPath(), address))
        return;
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
        Activate();
        close(connection);
    }
}

void TSMP_SingleInstance::Activate() {
    if (!Window || !Window->isVisible())
        return;
    // The desktop decides: on X11 Qt asks the window manager with
    // _NET_ACTIVE_WINDOW.
    if (Window->isMinimized())
        Window->showNormal();
    Window->raise();
    Window->activateWindow();
}
