#include "SMP_SingleInstance.h"

#include "SMP_Application.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QWidget>

#include <unistd.h>

namespace {
// How long a later launch waits for the first copy to answer: it is idle
// between events, so it answers at once; bounded all the same.
constexpr int AnswerMs = 2000;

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

void TSMP_SingleInstance::ActivateOther() const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(AnswerMs))
        return; // not listening yet: its window is not shown
    // The first copy brings its window to the front and closes the
    // connection.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(AnswerMs);
}

void TSMP_SingleInstance::Serve(QWidget* window) {
    if (!Lock)
        return;
    Window = window;
    // A socket left by a copy that was killed answers nobody.
    QLocalServer::removeServer(SocketPath());
    Server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = Server.nextPendingConnection()) {
            Activate();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
        }
    });
    Server.listen(SocketPath());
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
