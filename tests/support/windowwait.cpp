// Qt before X11, whose headers define names Qt uses.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QVector>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include "windowwait.h"

#include "xinput.h"

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

namespace testsupport {
namespace {

// Counts the X events the server sent for one window while the test waits for it.
class WindowEvents : public QAbstractNativeEventFilter {
public:
    // The filter is registered for exactly as long as the object lives, so the counts start at
    // construction. Events that Qt handled earlier are missing from them.
    explicit WindowEvents(xcb_window_t window) : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // The result is false on each path, which lets Qt go on and handle the event itself. Returning
    // true would swallow the very expose the wait depends on.
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        // Only under this type name does the message point to an xcb event, so the cast below
        // depends on this check.
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event that a client sent with SendEvent. With it masked off, a sent
        // map notice (0x93) counts like one from the server (0x13).
        switch (event->response_type & ~0x80) {
        case XCB_MAP_NOTIFY:
            count(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window, m_maps);
            break;
        case XCB_UNMAP_NOTIFY:
            count(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window, m_unmaps);
            break;
        case XCB_REPARENT_NOTIFY:
            count(reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window, m_reparents);
            break;
        case XCB_EXPOSE:
            count(reinterpret_cast<const xcb_expose_event_t *>(event)->window, m_exposes);
            break;
        default:
            break;
        }
        return false;
    }

    QString describe() const
    {
        return QStringLiteral("reparent notices %1, map notices %2, unmap notices %3, expose events %4")
            .arg(m_reparents)
            .arg(m_maps)
            .arg(m_unmaps)
            .arg(m_exposes);
    }

private:
    // The window compared is the one the event is about, so notices on other windows of the same
    // connection leave the counters alone.
    void count(xcb_window_t window, int &counter)
    {
        if (window == m_window)
            ++counter;
    }

    xcb_window_t m_window;
    int m_reparents = 0;
    int m_maps = 0;
    int m_unmaps = 0;
    int m_exposes = 0;
};

// An exposure that took this long or longer is logged although the wait succeeded.
constexpr qint64 SlowWaitMs = 3000;

QString AtomName(Display *display, Atom atom)
{
    // None is no atom, and asking the server for its name would be an X error, so it is answered
    // here. The name belongs to Xlib and is copied into the QString before XFree.
    char *name = atom != None ? XGetAtomName(display, atom) : nullptr;
    const QString text = name ? QString::fromLatin1(name) : QStringLiteral("none");
    if (name)
        XFree(name);
    return text;
}

// Reads a 32-bit property as numbers; empty when the window lacks it.
QVector<unsigned long> Property32(Display *display, Window window, const char *name, Atom type)
{
    QVector<unsigned long> values;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // The length 64 counts 32-bit units, so at most 64 items are read. A property of another type
    // yields no items, and a missing one reports format 0; both leave the result empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands format 32 items over as longs, 8 bytes each on 64-bit Linux. Reading them as
        // 32-bit integers would split each item in two.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        values = QVector<unsigned long>(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

// "Mapped, not viewable" means that the window is mapped but one of its ancestors is not. The
// position is relative to the parent, so inside a manager's frame it is the offset within that
// frame.
QString MapState(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return QStringLiteral("unknown window");
    const QString state = attributes.map_state == IsViewable     ? QStringLiteral("viewable")
                          : attributes.map_state == IsUnviewable ? QStringLiteral("mapped, not viewable")
                                                                 : QStringLiteral("unmapped");
    return state + QStringLiteral(" at %1,%2 %3x%4").arg(attributes.x).arg(attributes.y).arg(attributes.width).arg(attributes.height);
}

// What the X server and the window manager make of the window: its map state, its parent (the
// manager's frame once it took the window), its ICCCM and EWMH states, its desktop against the
// current one, whether someone holds the pointer or keyboard, and whether the manager answers.
QString DescribeOnServer(WId id)
{
    // This connection is separate from Qt's, so the answers come from the server and not from what
    // Qt has recorded.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QStringLiteral("no display");
    const Window window = Window(id);
    const Window root = DefaultRootWindow(display);
    QStringList parts{MapState(display, window)};
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    // Only the parent is of interest, but Xlib allocates the list of children too, and it has to
    // be freed.
    if (XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
        parts << (parent == root ? QStringLiteral("child of the root")
                                 : QStringLiteral("in frame 0x%1 (%2)").arg(parent, 0, 16).arg(MapState(display, parent)));
    }
    if (children)
        XFree(children);
    const Atom wmStateAtom = XInternAtom(display, "WM_STATE", False);
    const QVector<unsigned long> wmState = Property32(display, window, "WM_STATE", wmStateAtom);
    // The window manager writes WM_STATE, so its absence suggests that no manager has taken charge
    // of the window.
    if (wmState.isEmpty())
        parts << QStringLiteral("no WM_STATE");
    else
        parts << QStringLiteral("WM_STATE %1").arg(wmState.first() == NormalState   ? "normal"
                                                   : wmState.first() == IconicState ? "iconic"
                                                                                    : "withdrawn");
    QStringList netStates;
    for (unsigned long atom : Property32(display, window, "_NET_WM_STATE", XA_ATOM))
        netStates << AtomName(display, Atom(atom));
    parts << QStringLiteral("_NET_WM_STATE [%1]").arg(netStates.join(' '));
    // The two numbers are printed side by side because a window placed on a desktop other than the
    // current one is normally not shown.
    const QVector<unsigned long> desktop = Property32(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
    const QVector<unsigned long> current = Property32(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    parts << QStringLiteral("desktop %1 of current %2")
                 .arg(desktop.isEmpty() ? QStringLiteral("unset") : QString::number(desktop.first()))
                 .arg(current.isEmpty() ? QStringLiteral("unset") : QString::number(current.first()));
    // A grab that succeeds is let go at once; one that fails names the kind of hold.
    const int pointer = XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    // The ungrab matters: an active grab held on this connection would keep pointer events from
    // the program under test until the connection closes.
    if (pointer == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    parts << QStringLiteral("pointer %1, keyboard %2")
                 .arg(pointer == GrabSuccess ? "free" : "held by another client")
                 .arg(keyboard == GrabSuccess ? "free" : "held by another client");
    XCloseDisplay(display);
    // This call opens a connection of its own and can block for up to 3000 ms, which comes on top
    // of the time the caller has already waited.
    const int answerMs = WindowManagerAnswerMs(3000);
    parts << (answerMs < 0 ? QStringLiteral("the window manager did not answer in 3000 ms")
                           : QStringLiteral("the window manager answered in %1 ms").arg(answerMs));
    return parts.join(QStringLiteral(", "));
}

} // namespace

bool WaitForExposed(QWindow *window, int timeoutMs)
{
    // The widget overload passes null when the top-level widget has no native window yet.
    if (!window) {
        qWarning("WaitForExposed: the widget has no window: it was never shown");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Only a window that exists on the server has events to count.
    std::unique_ptr<WindowEvents> events;
    // The filter goes in before the wait so that it sees the events the wait processes. The handle
    // is checked first because winId() would otherwise create the native window as a side effect.
    if (window->handle())
        events = std::make_unique<WindowEvents>(xcb_window_t(window->winId()));
    // qWaitFor runs the event loop between its checks; without that the expose could not reach Qt,
    // nor the filter.
    const bool exposed = QTest::qWaitFor([window] { return window->isExposed(); }, timeoutMs);
    // A slow wait is worth a line too: it tells what a loaded machine costs.
    if (exposed && clock.elapsed() < SlowWaitMs)
        return true;
    // Both a timeout and a slow success get here. A window exposed after 3500 ms is logged and the
    // function still returns true.
    const QRect geometry = window->geometry();
    // The strings behind qPrintable are temporaries that last until the end of this whole call, so
    // the pointers stay valid while the message is formatted.
    qWarning("WaitForExposed: \"%s\" (%s) %s after %lld ms: %s, %s; on the server %s; %s",
             qPrintable(window->title()), qPrintable(window->objectName()), exposed ? "exposed" : "not exposed",
             clock.elapsed(),
             window->isVisible() ? "visible to Qt" : "hidden to Qt",
             window->handle() ? qPrintable(QStringLiteral("window 0x%1 at %2,%3 %4x%5")
                                               .arg(window->winId(), 0, 16)
                                               .arg(geometry.x())
                                               .arg(geometry.y())
                                               .arg(geometry.width())
                                               .arg(geometry.height()))
                              : "no native window",
             window->handle() ? qPrintable(DescribeOnServer(window->winId())) : "nothing",
             events ? qPrintable(events->describe()) : "no events counted");
    return exposed;
}

bool WaitForExposed(QWidget *widget, int timeoutMs)
{
    // A child widget has no native window to wait for as a rule, so the top-level one is used. A
    // null widget and one never shown both end in the null branch of the other overload.
    return WaitForExposed(widget ? widget->window()->windowHandle() : nullptr, timeoutMs);
}

bool ResizeAndWait(QWidget *widget, const QSize &size, int timeoutMs)
{
    QWidget *window = widget->window();
    // The server is later compared with the clamped size, not the requested one. Asking for 100x50
    // with a minimum of 200x80 waits for 200x80; waiting for 100x50 would run into the timeout.
    window->resize(size);
    // Qt keeps a window within its least and largest sizes.
    const QSize wanted = size.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    QSize onServer;
    // The check runs again and again until it holds or the time is up. onServer lives outside it
    // so that the last size seen is still there for the warning.
    const bool settled = QTest::qWaitFor(
        [&] {
            // A round trip on Qt's own connection: whatever the server sent before its answer is
            // queued when the answer is here, and the events processed next include it.
            const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(connection, id);
            // The reply is null when the request failed, and onServer then keeps its earlier
            // value. xcb allocates the reply with malloc, hence free.
            if (xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection, cookie, nullptr)) {
                onServer = QSize(reply->width, reply->height);
                free(reply);
            }
            QCoreApplication::processEvents();
            // Both sides must agree in the same pass. The server alone could be ahead of Qt, and
            // Qt alone records the new size before the server has confirmed it.
            return onServer == wanted && window->size() == wanted;
        },
        timeoutMs);
    if (!settled) {
        qWarning("ResizeAndWait: \"%s\" asked for %dx%d; the server has it at %dx%d, Qt at %dx%d",
                 qPrintable(window->objectName()), wanted.width(), wanted.height(), onServer.width(), onServer.height(),
                 window->width(), window->height());
    }
    return settled;
}

void WhenModalShows(QObject *context, std::function<void(QWidget *)> act)
{
    // As a child of context the timer is destroyed with it, and the action then never runs.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        // A modal widget that is not visible yet leaves the timer running, so the next tick looks
        // again.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action, because the action may run an event loop of its own and a
        // further tick would act twice. deleteLater is used since the timer is still emitting its
        // signal here.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(10);
}

} // namespace testsupport
