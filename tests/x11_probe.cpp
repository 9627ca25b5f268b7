/*
 * Wraps one Xlib connection, opened by the constructor and closed by the destructor, that the
 * other methods use, so IsOpen() has to be true before they are called. Searches poll the root
 * window's children until a viewable one matches, reading its title or process id through two
 * shared property readers, one for text and one for 32-bit numbers. Nothing is cached between
 * calls: a window may vanish at any moment, so a failed request turns into an empty result or
 * false. This relies on a process-wide error handler that only counts errors, and Close() compares
 * that count before and after sending its message.
 */
#include "x11_probe.h"

#include <QThread>

#include <atomic>

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
// Errors the server reported to this process. A window can go away between
// two requests about it; Xlib's default handler would end the process then.
std::atomic<int> ErrorCount{0};
} // namespace

TX11Probe::TX11Probe() {
    // The handler belongs to the whole process, not to one connection, and is set before
    // connecting so that it covers every request made here. Xlib ignores its return value.
    XSetErrorHandler([](Display*, XErrorEvent*) -> int {
        ErrorCount.fetch_add(1, std::memory_order_relaxed);
        return 0;
    });
    Connection = XOpenDisplay(nullptr);
}

TX11Probe::~TX11Probe() {
    if (Connection)
        XCloseDisplay(Connection);
}

// Reads the size Xlib stored when the connection was opened; no request goes to the server.
QSize TX11Probe::ScreenSize() const {
    const int screen = DefaultScreen(Connection);
    return {DisplayWidth(Connection, screen), DisplayHeight(Connection, screen)};
}

// False for only_if_exists makes the server create an atom it does not know yet, so a name no
// program has used still yields a usable atom.
unsigned long TX11Probe::Intern(const char* name) const {
    return XInternAtom(Connection, name, False);
}

// The server lists children in stacking order, bottommost first, so of several matching windows a
// search returns the lowest one. A failed query gives an empty list.
std::vector<TX11Probe::WindowId> TX11Probe::TopLevelWindows() const {
    // Without a window manager the programs' windows are the root's children.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<WindowId> windows;
    if (XQueryTree(Connection, DefaultRootWindow(Connection), &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
        // The array is null when the root has no children; otherwise Xlib allocated it and the
        // caller has to free it.
        if (children)
            XFree(children);
    }
    return windows;
}

TX11Probe::WindowId TX11Probe::WaitForWindow(const std::function<bool(WindowId)>& match,
                                             QDeadlineTimer deadline,
                                             const TBetweenLooks& between) const {
    // The deadline is checked after a look, so one that has already expired still gets one full
    // pass. Viewability is tested before the match, which keeps hidden windows from being returned
    // even when their title or process id fits.
    for (;;) {
        for (WindowId window : TopLevelWindows())
            if (IsOnScreen(window) && match(window))
                return window;
        if (deadline.hasExpired())
            return 0;
        // A given callback replaces the 50 ms sleep, so it has to do its own waiting or the loop
        // spins.
        if (between) {
            if (!between())
                return 0;
        } else {
            QThread::msleep(50);
        }
    }
}

TX11Probe::WindowId TX11Probe::FindWindow(const QString& title, QDeadlineTimer deadline,
                                          const TBetweenLooks& between) const {
    // A missing property is an empty optional and compares unequal to every title, even an empty
    // one.
    return WaitForWindow(
        [&](WindowId window) { return NetWmName(window) == title || WmName(window) == title; },
        deadline, between);
}

TX11Probe::WindowId TX11Probe::FindProcessWindow(qint64 pid, QDeadlineTimer deadline,
                                                 const TBetweenLooks& between) const {
    return WaitForWindow([&](WindowId window) { return Pid(window) == pid; }, deadline, between);
}

std::optional<QString> TX11Probe::TextProperty(WindowId window, const char* property) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 262144 bytes are read; anything beyond that is cut
    // off.
    if (XGetWindowProperty(Connection, window, Intern(property), 0, 1 << 16, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return std::nullopt;
    std::optional<QString> text;
    // The request also succeeds when the property is absent; the type is then None and the result
    // stays nullopt.
    if (type != None && format == 8) {
        const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        text =
            type == Intern("UTF8_STRING") ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    if (data)
        XFree(data);
    return text;
}

std::optional<std::vector<unsigned long>> TX11Probe::CardinalProperty(WindowId window,
                                                                      const char* property) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 4 MB: room for a window icon's every size up to 1024 x 1024.
    if (XGetWindowProperty(Connection, window, Intern(property), 0, 1 << 20, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::vector<unsigned long>> values;
    // If the property has another type, the call still succeeds but hands over no items and
    // reports the actual type, hence this check.
    if (type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        values.emplace(first, first + items);
    }
    if (data)
        XFree(data);
    return values;
}

std::optional<QString> TX11Probe::NetWmName(WindowId window) const {
    return TextProperty(window, "_NET_WM_NAME");
}

std::optional<QString> TX11Probe::WmName(WindowId window) const {
    return TextProperty(window, "WM_NAME");
}

// A _NET_WM_NAME that is present but empty still wins; WM_NAME is asked only when the first is
// missing or is not 8-bit text.
QString TX11Probe::Title(WindowId window) const {
    if (const auto name = NetWmName(window))
        return *name;
    return WmName(window).value_or(QString());
}

std::optional<QString> TX11Probe::WmClass(WindowId window) const {
    const auto both = TextProperty(window, "WM_CLASS");
    if (!both)
        return std::nullopt;
    // "instance\0class\0"
    const QStringList parts = both->split(QChar(u'\0'));
    // The NUL after the class yields an empty last part, so a well-formed value splits into three:
    // instance, class and "". Fewer than two means there was no separator at all.
    if (parts.size() < 2)
        return std::nullopt;
    return parts[1];
}

std::optional<qint64> TX11Probe::Pid(WindowId window) const {
    const auto values = CardinalProperty(window, "_NET_WM_PID");
    if (!values || values->empty())
        return std::nullopt;
    return static_cast<qint64>(values->front());
}

std::vector<QImage> TX11Probe::Icons(WindowId window) const {
    // Image after image: width, height, then width x height ARGB pixels.
    std::vector<QImage> icons;
    const auto values = CardinalProperty(window, "_NET_WM_ICON");
    if (!values)
        return icons;
    const std::vector<unsigned long>& data = *values;
    // For a 2 x 2 image followed by nothing, the data has 6 items: the header moves `at` to 2, the
    // four pixels move it to 6, and the loop ends.
    for (size_t at = 0; at + 2 <= data.size();) {
        const size_t width = data[at];
        const size_t height = data[at + 1];
        at += 2;
        // A zero size or an image with more pixels than items left ends the walk, since the start
        // of the next image can't be known; images already read are kept.
        if (width == 0 || height == 0 || width * height > data.size() - at)
            break;
        QImage icon(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
        // Pixels are stored row by row from the top. The mask keeps the low 32 bits, because a
        // long may be 64 bits wide and carry a sign extension above them.
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x)
                icon.setPixel(static_cast<int>(x), static_cast<int>(y),
                              static_cast<QRgb>(data[at++] & 0xffffffffu));
        icons.push_back(icon);
    }
    return icons;
}

QStringList TX11Probe::Protocols(WindowId window) const {
    Atom* atoms = nullptr;
    int count = 0;
    QStringList names;
    if (!XGetWMProtocols(Connection, window, &atoms, &count))
        return names;
    for (int i = 0; i < count; ++i) {
        if (char* name = XGetAtomName(Connection, atoms[i])) {
            names.append(QString::fromLatin1(name));
            XFree(name);
        }
    }
    XFree(atoms);
    return names;
}

TX11Probe::TSizeHints TX11Probe::SizeHints(WindowId window) const {
    TSizeHints result;
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints && XGetWMNormalHints(Connection, window, hints, &supplied)) {
        // The flags tell which fields the window really set; without the flag the size stays a
        // default QSize, which is invalid.
        result.HasMin = (hints->flags & PMinSize) != 0;
        result.HasMax = (hints->flags & PMaxSize) != 0;
        if (result.HasMin)
            result.Min = QSize(hints->min_width, hints->min_height);
        if (result.HasMax)
            result.Max = QSize(hints->max_width, hints->max_height);
    }
    if (hints)
        XFree(hints);
    return result;
}

bool TX11Probe::IsOnScreen(WindowId window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(Connection, window, &attributes) &&
           attributes.map_state == IsViewable;
}

QRect TX11Probe::Geometry(WindowId window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Connection, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent window, so the window's origin is
    // translated to the root instead.
    if (!XTranslateCoordinates(Connection, window, attributes.root, 0, 0, &x, &y, &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

QImage TX11Probe::Grab(WindowId window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Connection, window, &attributes) ||
        attributes.map_state != IsViewable || !attributes.visual)
        return {};
    // X copies only what is on the screen: the part of the window there, in
    // the window's coordinates.
    const QRect geometry = Geometry(window);
    // Example: a 100 x 50 window at (-10, 20) on an 800 x 600 screen meets it in 90 x 50 at (0,
    // 20); moved by (10, -20) that is the part at (10, 0) of the window.
    const QRect part = geometry
                           .intersected(QRect(0, 0, WidthOfScreen(attributes.screen),
                                              HeightOfScreen(attributes.screen)))
                           .translated(-geometry.topLeft());
    if (part.isEmpty())
        return {};
    XImage* pixels =
        XGetImage(Connection, window, part.x(), part.y(), static_cast<unsigned>(part.width()),
                  static_cast<unsigned>(part.height()), AllPlanes, ZPixmap);
    if (!pixels)
        return {};

    // Each colour channel as a field of the pixel value, scaled to 8 bits.
    struct TChannel {
        unsigned long Mask = 0;
        int Shift = 0;
        unsigned long Maximum = 0;
    };
    const unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                                    attributes.visual->blue_mask};
    TChannel channels[3];
    for (int i = 0; i < 3; ++i) {
        TChannel& channel = channels[i];
        channel.Mask = masks[i];
        if (channel.Mask == 0)
            continue;
        // Ends only because the mask is not zero. A red mask of 0xF800 gives shift 11 and maximum
        // 31, so a field value of 16 becomes 16 * 255 / 31 = 131.
        while (!((channel.Mask >> channel.Shift) & 1))
            ++channel.Shift;
        channel.Maximum = channel.Mask >> channel.Shift;
    }
    const auto level = [](const TChannel& channel, unsigned long pixel) {
        // A visual without this channel's mask leaves the maximum at 0; returning here avoids
        // dividing by it.
        if (channel.Maximum == 0)
            return 0;
        return static_cast<int>(((pixel & channel.Mask) >> channel.Shift) * 255 / channel.Maximum);
    };

    QImage image(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            line[x] = qRgb(level(channels[0], pixel), level(channels[1], pixel),
                           level(channels[2], pixel));
        }
    }
    // Frees the pixel data together with the structure.
    XDestroyImage(pixels);
    return image;
}

bool TX11Probe::Close(WindowId window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // Taken before sending, so that after the sync an unchanged count means no request failed
    // meanwhile. XSendEvent's own result doesn't tell whether the window still exists.
    const int errors = ErrorCount.load(std::memory_order_relaxed);
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    const bool sent = XSendEvent(Connection, window, False, NoEventMask, &event) != 0;
    // The round trip makes the server report a window that is already gone.
    XSync(Connection, False);
    return sent && ErrorCount.load(std::memory_order_relaxed) == errors;
}

// `at` is in real pixels from the client area's top left corner, with no scaling. The server gives
// the click to whatever window is topmost there, so the target must not be covered.
bool TX11Probe::Click(WindowId window, QPoint at) const {
    const QRect geometry = Geometry(window);
    if (geometry.isEmpty())
        return false;
    const QPoint point = geometry.topLeft() + at;
    // A fake button event happens wherever the pointer is, so the pointer has to be moved first.
    XTestFakeMotionEvent(Connection, DefaultScreen(Connection), point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(Connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(Connection, 1, False, CurrentTime);
    // Returns once the server has processed the input; the program that receives it may not have
    // reacted yet.
    XSync(Connection, False);
    return true;
}

// The key goes to the window with the keyboard focus. No modifier is pressed, so a keysym that
// needs Shift only gets its bare key.
bool TX11Probe::PressKey(const char* keysymName) const {
    const KeySym keysym = XStringToKeysym(keysymName);
    // Keycode 0 stands for no key: either the name is unknown or the current keyboard mapping has
    // no key for it.
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(Connection, keysym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(Connection, code, True, CurrentTime);
    XTestFakeKeyEvent(Connection, code, False, CurrentTime);
    XSync(Connection, False);
    return true;
}
