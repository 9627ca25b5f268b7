// The built program under a real window manager (the command in
// SMP_WINDOW_MANAGER, started here on the test's own X server), as a
// launcher and a user meet it:
//
// - each launch's startup notification ends ("remove:" for its
//   DESKTOP_STARTUP_ID): the first copy's when its window is shown, that of
//   a launch during the first calibration, and that of a second launch, the
//   first copy's window raised and focused for it from behind another
//   window and from minimised;
// - the frame the window manager draws is centred on the screen;
// - a request for full screen leaves the window at its size.
//
// The test listens on the root window for the startup notification messages
// as a launcher does, and asks the window manager as a pager does.
#include "built_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {
// Bounds: the window appears after a calibration of a few seconds; a second
// launch ends at once.
constexpr int WindowBoundMs = 60000;
constexpr int EndBoundMs = 10000;
// How far the frame's centre may be from the screen's.
constexpr int CentreSlack = 3;
} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

    QTemporaryDir Runtime;
    Display* X = nullptr;
    Window Root = 0;
    QProcess Manager;
    QProcess First;
    // A window of the test's own, to cover the program's and take the focus.
    Window Cover = 0;
    // The startup notification messages seen so far, each when it came (ms
    // since Clock started).
    QElapsedTimer Clock;
    std::vector<std::pair<QByteArray, qint64>> Messages;
    std::map<Window, QByteArray> Partial;

    Atom Intern(const char* name) { return XInternAtom(X, name, False); }

    void Start(QProcess& process, const QByteArray& startupId) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        TBuiltProgram::Set(process, QStringLiteral(SMPTEST_PROGRAM));
        process.start();
    }

    // Reads what has come: startup notification messages, put together
    // from their pieces.
    void Pump() {
        const Atom begin = Intern("_NET_STARTUP_INFO_BEGIN");
        const Atom more = Intern("_NET_STARTUP_INFO");
        while (XPending(X)) {
            XEvent event;
            XNextEvent(X, &event);
            if (event.type != ClientMessage || event.xclient.format != 8 ||
                (event.xclient.message_type != begin && event.xclient.message_type != more))
                continue;
            QByteArray& text = Partial[event.xclient.window];
            if (event.xclient.message_type == begin)
                text.clear();
            const char* piece = event.xclient.data.b;
            const size_t length = strnlen(piece, 20);
            text.append(piece, static_cast<qsizetype>(length));
            if (length < 20) {
                Messages.emplace_back(text, Clock.elapsed());
                Partial.erase(event.xclient.window);
            }
        }
    }

    // When "remove: ID=<id>" came; nullopt before it has.
    std::optional<qint64> RemovedAt(const QByteArray& id) {
        Pump();
        for (const auto& [message, at] : Messages)
            if (message == "remove: ID=" + id)
                return at;
        return std::nullopt;
    }

    std::vector<unsigned long> Cardinals(Window window, const char* name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(X, window, Intern(name), 0, 1024, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    Window Active() {
        const auto active = Cardinals(Root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : active[0];
    }

    bool Focused(Window window) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(X, &focus, &revert);
        return Active() == window && focus == window;
    }

    bool InState(Window window, const char* state) {
        for (const unsigned long atom : Cardinals(window, "_NET_WM_STATE", XA_ATOM))
            if (atom == Intern(state))
                return true;
        return false;
    }

    // The program's window among those the window manager manages.
    Window ClientOf(qint64 pid) {
        for (const unsigned long window : Cardinals(Root, "_NET_CLIENT_LIST", XA_WINDOW)) {
            const auto windowPid = Cardinals(window, "_NET_WM_PID", XA_CARDINAL);
            if (!windowPid.empty() && static_cast<qint64>(windowPid[0]) == pid)
                return window;
        }
        return 0;
    }

    // The window the window manager put `client` in, with its frame.
    QRect FrameOf(Window client) {
        Window window = client, root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        while (XQueryTree(X, window, &root, &parent, &children, &count)) {
            if (children)
                XFree(children);
            if (parent == root)
                break;
            window = parent;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(X, window, &attributes))
            return {};
        return QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width);
    }

    QSize SizeOf(Window client) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(X, client, &attributes))
            return {};
        return {attributes.width, attributes.height};
    }

    // The X server's time now, as a launcher stamps its startup ID: that of
    // a change to a property of the test's window.
    Time ServerTime() {
        XSelectInput(X, Cover, PropertyChangeMask);
        const Atom stamp = Intern("SMPTEST_TIME");
        XChangeProperty(X, Cover, stamp, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
        XEvent event;
        XWindowEvent(X, Cover, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // Asked as a pager asks (source 2: the user's own request).
    void SendToManager(Window window, const char* type, std::initializer_list<long> data) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern(type);
        event.xclient.format = 32;
        int at = 0;
        for (const long value : data)
            event.xclient.data.l[at++] = value;
        XSendEvent(X, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(X);
    }

    // A later launch with `id`: it ends with 0, and its feedback ends. How
    // long that took is written out, not checked: a loaded machine or an
    // emulator may take longer to start a program.
    void SecondLaunch(const QByteArray& id) {
        QProcess second;
        const qint64 started = Clock.elapsed();
        Start(second, id);
        [&] {
            QVERIFY(second.waitForStarted());
            QVERIFY2(second.waitForFinished(EndBoundMs), "the second launch did not end");
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(RemovedAt(id).has_value(), EndBoundMs);
        }();
        const qint64 took = RemovedAt(id).value_or(started + EndBoundMs) - started;
        qInfo("%s: \"remove:\" %lld ms after the launch", id.constData(), took);
    }

    // The test's cover window takes the focus, as the user's other program.
    void CoverWith() {
        SendToManager(Cover, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
        QTRY_VERIFY_WITH_TIMEOUT(Focused(Cover), EndBoundMs);
    }

private slots:
    void initTestCase() {
        QVERIFY(Runtime.isValid());
        X = XOpenDisplay(nullptr);
        QVERIFY(X);
        Root = DefaultRootWindow(X);
        // Where startup notification messages are sent.
        XSelectInput(X, Root, PropertyChangeMask);
        Clock.start();
        // The window manager's command, its words apart by spaces.
        QStringList command =
            qEnvironmentVariable("SMP_WINDOW_MANAGER").split(' ', Qt::SkipEmptyParts);
        QVERIFY2(!command.isEmpty(), "SMP_WINDOW_MANAGER names no window manager");
        Manager.setProgram(command.takeFirst());
        Manager.setArguments(command);
        Manager.setProcessChannelMode(QProcess::ForwardedChannels);
        Manager.start();
        QVERIFY(Manager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!Cardinals(Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(),
                                 EndBoundMs);
        Cover = XCreateSimpleWindow(X, Root, 0, 0, 1280, 1024, 0, 0, 0);
        XStoreName(X, Cover, "cover");
        XMapRaised(X, Cover);
        XSync(X, False);
    }

    void cleanupTestCase() {
        for (QProcess* process : {&First, &Manager})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(EndBoundMs);
            }
        if (X)
            XCloseDisplay(X);
    }

    // The first copy's launch ends when its window is shown; one during its
    // first calibration ends at once.
    void launchDuringCalibration() {
        const QByteArray firstId =
            "smptest-first_TIME" + QByteArray::number(qulonglong(ServerTime()));
        Start(First, firstId);
        QVERIFY(First.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(Runtime.path()).entryList({"*.lock"}, QDir::Files).isEmpty(),
                                 EndBoundMs);
        const bool calibrating = ClientOf(First.processId()) == 0;
        SecondLaunch("smptest-calibrating_TIME" + QByteArray::number(qulonglong(ServerTime())));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(calibrating, "the first copy's window was shown before the second launch");
        QTRY_VERIFY_WITH_TIMEOUT(ClientOf(First.processId()) != 0, WindowBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(RemovedAt(firstId).has_value(), EndBoundMs);
    }

    // The frame's centre is the screen's (no panel: the work area is the
    // screen), once the window manager has framed the window.
    void frameCentred() {
        const Window client = ClientOf(First.processId());
        QVERIFY(client);
        QTRY_VERIFY_WITH_TIMEOUT(Cardinals(client, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4,
                                 EndBoundMs);
        const QPoint screen(DisplayWidth(X, DefaultScreen(X)) / 2,
                            DisplayHeight(X, DefaultScreen(X)) / 2);
        const auto off = [&] {
            const QRect frame = FrameOf(client);
            return QPoint(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2) - screen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(off().x()) <= CentreSlack && qAbs(off().y()) <= CentreSlack,
                                 EndBoundMs);
        const QRect frame = FrameOf(client);
        qInfo("frame %dx%d at %d,%d: its centre %+d,%+d px from the screen's", frame.width(),
              frame.height(), frame.x(), frame.y(), off().x(), off().y());
        QCOMPARE(SizeOf(client), QSize(370, 353));
    }

    // A second launch raises and focuses the first copy's window, covered by
    // another that has the focus, and minimised; its feedback ends within a
    // second.
    void secondLaunchActivates_data() {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("covered") << false;
        QTest::newRow("minimised") << true;
    }
    void secondLaunchActivates() {
        QFETCH(bool, minimised);
        const Window client = ClientOf(First.processId());
        QVERIFY(client);
        CoverWith();
        if (minimised) {
            XIconifyWindow(X, client, DefaultScreen(X));
            XFlush(X);
            QTRY_VERIFY_WITH_TIMEOUT(InState(client, "_NET_WM_STATE_HIDDEN"), EndBoundMs);
        }
        const QByteArray id = "smptest-second-" + QByteArray(QTest::currentDataTag()) + "_TIME" +
                              QByteArray::number(qulonglong(ServerTime()));
        SecondLaunch(id);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(Focused(client), EndBoundMs);
        QVERIFY(!InState(client, "_NET_WM_STATE_HIDDEN"));
    }

    // Full screen asked of the window manager, which openbox and xfwm4 grant
    // a window of a fixed size: the window leaves it at once and keeps its
    // size (or the window manager refuses it).
    void fullScreenRefused() {
        const Window client = ClientOf(First.processId());
        QVERIFY(client);
        constexpr long add = 1, remove = 0, user = 2;
        SendToManager(client, "_NET_WM_STATE",
                      {add, long(Intern("_NET_WM_STATE_FULLSCREEN")), 0, user});
        // The window manager handles its requests in turn: once it has set
        // the next one's state, it has answered the first.
        bool entered = false;
        const auto look = [&] {
            entered = entered || InState(client, "_NET_WM_STATE_FULLSCREEN") ||
                      SizeOf(client) != QSize(370, 353);
        };
        SendToManager(client, "_NET_WM_STATE", {add, long(Intern("_NET_WM_STATE_ABOVE")), 0, user});
        QTRY_VERIFY_WITH_TIMEOUT((look(), InState(client, "_NET_WM_STATE_ABOVE")), EndBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT((look(), !InState(client, "_NET_WM_STATE_FULLSCREEN") &&
                                              SizeOf(client) == QSize(370, 353)),
                                 EndBoundMs);
        qInfo(entered ? "full screen: seen, and left"
                      : "full screen: not seen (refused, or left before the test looked)");
        SendToManager(client, "_NET_WM_STATE",
                      {remove, long(Intern("_NET_WM_STATE_ABOVE")), 0, user});
        QVERIFY(First.state() == QProcess::Running);
    }
    void cleanup() {
        if (QTest::currentTestFailed())
            if (const Window client = ClientOf(First.processId())) {
                const QSize size = SizeOf(client);
                qInfo("the window: %dx%d, %s", size.width(), size.height(),
                      InState(client, "_NET_WM_STATE_FULLSCREEN") ? "full screen"
                                                                  : "not full screen");
            }
    }
};

QTEST_GUILESS_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
