/*
 * Fakes keyboard and pointer input through the XTEST extension and asks the X server directly
 * about windows, focus, stacking and the window manager. Each public call works over short-lived
 * connections that are closed before it returns, so calls share nothing but the server's own
 * state. Input calls return without waiting for the receiving client to act, so a caller has to
 * wait for the effect itself. The queries fall back to an empty value, 0, -1 or false when no
 * display opens. The window manager check is a real request and reply, timed by polling for the
 * answer.
 */
#include "xinput.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <iterator>
#include <thread>

namespace testsupport {

void TypeOnServer(std::initializer_list<KeySym> keys)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // A keysym is reduced to the physical key that carries it, without its shift level. XK_A alone
    // therefore types a small a; a capital needs XK_Shift_L ahead of it in the list.
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    // With {XK_Control_L, XK_s} the s goes up first, while Control is still held, as a shortcut is
    // typed by hand.
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

void ClickOnServer(const QPoint &screenPoint)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Screen -1 means the screen the pointer is on. The move comes first because button events
    // land wherever the pointer is.
    XTestFakeMotionEvent(display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    // The last argument is a delay in milliseconds, so the release follows the press by 50 ms.
    // CurrentTime in the other calls is 0, which means no delay.
    XTestFakeButtonEvent(display, 1, False, 50);
    XFlush(display);
    XCloseDisplay(display);
}

void MovePointerOnServer(const QPoint &screenPoint)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeMotionEvent(display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}

void LeftButtonOnServer(bool down)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The server keeps the button down after this connection closes, so a press needs a later call
    // with false.
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}


QRect WindowGeometryOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QRect();
    QRect geometry;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead. A borderless window at 5,24 in a frame at 100,100 gives
    // 105,124. If either query fails, the rectangle stays null.
    if (XGetWindowAttributes(display, window, &attributes)
        && XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        geometry = QRect(x, y, attributes.width, attributes.height);
    XCloseDisplay(display);
    return geometry;
}

QPoint WindowOriginOnServer(unsigned long window)
{
    const QRect geometry = WindowGeometryOnServer(window);
    // An X window is at least 1x1, so a null rectangle can only mean that the lookup failed.
    return geometry.isNull() ? QPoint(-1, -1) : geometry.topLeft();
}

namespace {

Window SupportingWindowManager(Display *display)
{
    Window manager = None;
    // True asks for the atom only if it already exists. If it does not, no client has ever named
    // this property and no manager can have announced itself.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return manager;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1)
        manager = *reinterpret_cast<Window *>(data);
    if (data)
        XFree(data);
    return manager;
}

} // namespace

int WindowManagerAnswerMs(int timeoutMs)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    // With no manager announced there is nobody to answer, so the call returns at once and does
    // not sit out the timeout.
    if (SupportingWindowManager(display) == None) {
        XCloseDisplay(display);
        return -1;
    }
    // The probe is never mapped, so nothing appears on the screen. It only gives the manager a
    // window to write the answer on.
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Property changes are selected before the request goes out; an answer that came earlier than
    // the selection would be lost.
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Requests to a window manager go to the root window with these two masks, which reach the
    // client that has selected for them there.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsedMs = [start] {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    int answerMs = -1;
    while (answerMs < 0 && elapsedMs() < timeoutMs) {
        XEvent event;
        // This check does not block. A change to some other property of the probe is taken off the
        // queue and the loop looks again without sleeping.
        if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event)) {
            // An answer within the first millisecond gives 0, which is a valid result, so callers
            // have to test for a negative number.
            if (event.xproperty.atom == extents)
                answerMs = elapsedMs();
        } else {
            // the answer comes from another process; this thread has nothing to serve meanwhile
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return answerMs;
}

bool WindowManagerRunning()
{
    // Openbox announces itself before its event loop runs; a window mapped in between waits, never
    // mapped, for a later event to wake the manager. It is running once it answers a request.
    return WindowManagerAnswerMs(2000) >= 0;
}

bool ViewableOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XWindowAttributes attributes;
    // The attributes are read only if the call filled them in. Viewable requires that the
    // ancestors are mapped too.
    const bool viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
}

namespace {

// A property of the focused top-level window on the server: from the focused window up to the first
// one that holds it (Qt sets its properties on its top-levels, not on their children).
QByteArray FocusedWindowProperty(const char *name, Atom type, int format)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QByteArray();
    Window focus = None;
    int revert = 0;
    // The focus may be None or PointerRoot, neither of which is a real window. The loop below then
    // does not start and the result is empty.
    XGetInputFocus(display, &focus, &revert);
    const Atom property = XInternAtom(display, name, False);
    QByteArray value;
    for (Window window = focus; window != None && window != PointerRoot && value.isEmpty();) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // The length 1024 counts 32-bit units, so up to 4096 bytes of a title are read. A property
        // stored in another format is passed over and the climb goes on.
        if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &actualFormat, &items,
                               &after, &data) == Success && data && items > 0 && actualFormat == format)
            // Xlib hands 32-bit items as longs.
            value = QByteArray(reinterpret_cast<const char *>(data), int(items * (format == 32 ? sizeof(long) : 1)));
        if (data)
            XFree(data);
        Window root = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        // The climb ends below the root, so a property on the root window itself is never taken
        // for the focused window's.
        window = parent == root ? None : parent;
    }
    XCloseDisplay(display);
    return value;
}

} // namespace

long FocusedWindowPidOnServer()
{
    const QByteArray pid = FocusedWindowProperty("_NET_WM_PID", XA_CARDINAL, 32);
    // Exactly one long is accepted; an empty result or several items give 0.
    return pid.size() == int(sizeof(long)) ? *reinterpret_cast<const long *>(pid.constData()) : 0;
}

QString FocusedWindowTitleOnServer()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QString();
    // An atom keeps its number for all clients while the server runs, so it stays valid on the
    // connection that FocusedWindowProperty opens.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XCloseDisplay(display);
    return QString::fromUtf8(FocusedWindowProperty("_NET_WM_NAME", utf8, 8));
}

int StackingIndexOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    // The root's child that holds the window: the window manager's frame, or the window itself.
    Window top = window;
    for (;;) {
        Window root = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        // A failed query clears top, which skips the search below and leaves the index at -1.
        if (!XQueryTree(display, top, &root, &parent, &children, &count)) {
            top = None;
            break;
        }
        if (children)
            XFree(children);
        // Only the root window has no parent. Since it is not among its own children, asking for
        // it ends in -1.
        if (parent == root || parent == None)
            break;
        top = parent;
    }
    int index = -1;
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (top != None && XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // The server lists children from bottom to top, so the array index is the stacking
        // position: the second of three children gives 1.
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == top)
                index = int(i);
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return index;
}

QStringList WindowStatesOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    QStringList states;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &items, &after, &data) == Success && data && format == 32) {
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < items; ++i) {
            char *name = XGetAtomName(display, atoms[i]);
            // _NET_WM_STATE_ABOVE becomes ABOVE. The name is copied into the QString before Xlib's
            // buffer is freed.
            states << QString::fromLatin1(name).remove(QStringLiteral("_NET_WM_STATE_"));
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return states;
}

} // namespace testsupport
