// Qt before X11, whose headers define names Qt uses.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "windowwait.h"

#include <memory>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace testsupport {
namespace {

// Counts the X events the server sent for one window while the test waits for it.
class WindowEvents : public QAbstractNativeEventFilter {
public:
    explicit WindowEvents(xcb_window_t window) : m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & ~0x80) {
        case XCB_MAP_NOTIFY:
            count(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window, m_maps);
            break;
        case XCB_UNMAP_NOTIFY:
            count(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window, m_unmaps);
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
        return QStringLiteral("map notices %1, unmap notices %2, expose events %3").arg(m_maps).arg(m_unmaps).arg(m_exposes);
    }

private:
    void count(xcb_window_t window, int &counter)
    {
        if (window == m_window)
            ++counter;
    }

    xcb_window_t m_window;
    int m_maps = 0;
    int m_unmaps = 0;
    int m_exposes = 0;
};

constexpr qint64 SlowWaitMs = 3000;

QString MapStateOnServer(WId window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QStringLiteral("no display");
    XWindowAttributes attributes;
    QString state = QStringLiteral("unknown window");
    if (XGetWindowAttributes(display, Window(window), &attributes)) {
        state = attributes.map_state == IsViewable     ? QStringLiteral("viewable")
                : attributes.map_state == IsUnviewable ? QStringLiteral("mapped, not viewable")
                                                       : QStringLiteral("unmapped");
        state += QStringLiteral(" at %1,%2 %3x%4").arg(attributes.x).arg(attributes.y).arg(attributes.width).arg(attributes.height);
    }
    XCloseDisplay(display);
    return state;
}

} // namespace

bool WaitForExposed(QWindow *window, int timeoutMs)
{
    if (!window) {
        qWarning("WaitForExposed: the widget has no window: it was never shown");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Only a window that exists on the server has events to count.
    std::unique_ptr<WindowEvents> events;
    if (window->handle())
        events = std::make_unique<WindowEvents>(xcb_window_t(window->winId()));
    const bool exposed = QTest::qWaitFor([window] { return window->isExposed(); }, timeoutMs);
    // A slow wait is worth a line too: it tells what a loaded machine costs.
    if (exposed && clock.elapsed() < SlowWaitMs)
        return true;
    const QRect geometry = window->geometry();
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
             window->handle() ? qPrintable(MapStateOnServer(window->winId())) : "nothing",
             events ? qPrintable(events->describe()) : "no events counted");
    return exposed;
}

bool WaitForExposed(QWidget *widget, int timeoutMs)
{
    return WaitForExposed(widget ? widget->window()->windowHandle() : nullptr, timeoutMs);
}

void WhenModalShows(QObject *context, std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(10);
}

} // namespace testsupport
