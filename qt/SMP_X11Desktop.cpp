/*
 * Sends client messages to the root window over the connection Qt already holds, and recognises
 * one kind of property event. The two senders fetch that connection first and do nothing when the
 * platform is not xcb. They queue their requests and flush at the end, as xcb buffers output and a
 * message could otherwise wait there.
 */
#include "SMP_X11Desktop.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The connection stays Qt's: it must not be disconnected here.
xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* FirstScreen(xcb_connection_t* connection) {
    // Points into the connection's own setup data, so it is not to be freed.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // Waits for the server's answer, so each call costs a round trip. The 0 has the server create
    // a name it does not know yet; without a reply the result is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A value of a startup notification message: quoted, with its quotes and
// backslashes escaped, when it holds a space, a quote or a backslash.
QByteArray Quoted(const QByteArray& value) {
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    // For example, a "b becomes "a \"b".
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}
} // namespace

namespace TSMP_X11Desktop {
bool IsOn() {
    return Connection() != nullptr;
}

void RequestActive(const QWidget& window, const QByteArray& startupId) {
    xcb_connection_t* connection = Connection();
    // Anchored at the end: "host_TIME3456" gives 3456, while an ID with anything after the digits,
    // or an empty one, gives no match.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(startupId));
    if (!connection || !match.hasMatch())
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // an application's request
    event.data.data32[1] = match.captured(1).toUInt();
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, FirstScreen(connection)->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

bool EndStartup(const QByteArray& startupId) {
    xcb_connection_t* connection = Connection();
    if (!connection || startupId.isEmpty())
        return false;
    // Broadcast to the root window in pieces of 20 bytes, the first of type
    // _NET_STARTUP_INFO_BEGIN, from a window of the sender's, up to and
    // with the closing nul.
    const QByteArray message = "remove: ID=" + Quoted(startupId) + '\0';
    xcb_screen_t* screen = FirstScreen(connection);
    // Never mapped, so nothing appears; its ID in every piece shows which pieces belong together.
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    // An unquoted ID of 30 bytes makes 11 + 30 + 1 = 42 bytes, sent as 20, 20 and 2; the zeroed
    // event pads the last piece.
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at,
                    static_cast<size_t>(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // The server handles one connection's requests in order, so the pieces have gone out before
    // the window goes.
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
    return true;
}

bool IsFrameExtentsChange(const void* xcbEvent, unsigned long window) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit marks events sent by another client; masked off, those count too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(xcbEvent);
    // Looked up at the first property event only, sparing later ones the round trip.
    static const xcb_atom_t extents = Atom(Connection(), "_NET_FRAME_EXTENTS");
    return property->window == window && property->atom == extents;
}
} // namespace TSMP_X11Desktop
