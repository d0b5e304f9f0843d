#include "widgets/tqframelesshelper.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_LINUX
#include <QX11Info>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

TQFramelessHelper::TQFramelessHelper(QWidget *window, int titleHeight)
    : QObject(window), m_window(window), m_titleHeight(titleHeight)
{
    m_window->installEventFilter(this);
    watchWindowHandle();
}

void TQFramelessHelper::watchWindowHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    // The native window sees every mouse event before the widgets do, also over children that
    // cover the edges, which the widget-level filter never would.
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool TQFramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window)
        return widgetEvent(event);
    if (watched == m_handle)
        return windowEvent(event);
    return false;
}

Qt::Edges TQFramelessHelper::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    const QSize min = m_window->minimumSize();
    const QSize max = m_window->maximumSize();
    if (min.width() != max.width()) {
        if (pos.x() < BorderWidth)
            edges |= Qt::LeftEdge;
        else if (pos.x() >= m_window->width() - BorderWidth)
            edges |= Qt::RightEdge;
    }
    if (min.height() != max.height()) {
        if (pos.y() < BorderWidth)
            edges |= Qt::TopEdge;
        else if (pos.y() >= m_window->height() - BorderWidth)
            edges |= Qt::BottomEdge;
    }
    return edges;
}

void TQFramelessHelper::updateCursor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;

    if (edges) {
        m_window->setCursor(shape);
        m_cursorSet = true;
    } else if (m_cursorSet) {
        m_window->unsetCursor();
        m_cursorSet = false;
    }
}

bool TQFramelessHelper::widgetEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Shown again at the place the server last reported: that place is checked anew.
        m_placeCheckPending = m_placeFromServer;
        watchWindowHandle();
        break;
    case QEvent::WinIdChange:
        watchWindowHandle();
        break;
    case QEvent::Move:
        // A place the program gives stands; one the server reported is checked once shown.
        m_placeFromServer = event->spontaneous();
        m_placeCheckPending = m_placeFromServer;
        break;
    case QEvent::MouseButtonPress: {
        // Only presses that no child control accepted come up to the window itself.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_drag != Drag::None || mouse->pos().y() >= m_titleHeight)
            break;
        watchWindowHandle();
        if (m_handle && m_handle->startSystemMove())
            return true;
        m_drag = Drag::Move;
        m_pressGlobal = mouse->globalPos();
        m_startPos = m_window->pos();
        return true;
    }
    default:
        break;
    }
    return false;
}

bool TQFramelessHelper::windowEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_drag != Drag::None) {
            dragTo(mouse->globalPos());
            return true;
        }
        if (mouse->buttons() == Qt::NoButton)
            updateCursor(edgesAt(mouse->pos()));
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_drag != Drag::None)
            break;
        const Qt::Edges edges = edgesAt(mouse->pos());
        if (!edges)
            break;
        if (m_handle->startSystemResize(edges))
            return true;
        m_drag = Drag::Resize;
        m_edges = edges;
        m_pressGlobal = mouse->globalPos();
        m_startGeometry = m_window->geometry();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_drag != Drag::None) {
            const bool resizing = m_drag == Drag::Resize;
            m_drag = Drag::None;
            // The press of a move went to the widgets, so its release does too.
            return resizing;
        }
        break;
    case QEvent::Leave:
        if (m_drag == Drag::None)
            updateCursor({});
        break;
    case QEvent::Expose:
    case QEvent::FocusIn:
        // One round trip to the server per reported place, not one per repaint or focus change.
        if (m_placeCheckPending && m_drag == Drag::None && m_handle->isExposed()) {
            m_placeCheckPending = false;
            syncPositionWithServer();
        }
        break;
    default:
        break;
    }
    return false;
}

void TQFramelessHelper::syncPositionWithServer()
{
#ifdef Q_OS_LINUX
    if (!QX11Info::isPlatformX11())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(m_handle->winId()), QX11Info::appRootWindow(), 0, 0),
        nullptr);
    if (!reply)
        return;
    const qreal ratio = m_handle->devicePixelRatio();
    const QPoint actual(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
    std::free(reply);
    const QPoint known = m_window->geometry().topLeft();
    if (actual == known)
        return;
    // Qt reads a new window's place from the server while the window manager may still be
    // putting the new frame where the window asked to be; a frameless window that ends up exactly
    // there gets no further notice, so Qt keeps the frame's first place (0,0 with openbox) and
    // every pop-up (a combo box's list, a menu) opens that far away from its control.
    const bool moved = m_window->testAttribute(Qt::WA_Moved);
    m_window->move(m_window->pos() + actual - known);
    m_window->setAttribute(Qt::WA_Moved, moved);   // a dialog shown again is still placed anew
#endif
}

void TQFramelessHelper::dragTo(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_pressGlobal;
    if (m_drag == Drag::Move) {
        m_window->move(m_startPos + delta);
        return;
    }

    QRect g = m_startGeometry;
    if (m_edges & Qt::LeftEdge)
        g.setLeft(g.left() + delta.x());
    if (m_edges & Qt::RightEdge)
        g.setRight(g.right() + delta.x());
    if (m_edges & Qt::TopEdge)
        g.setTop(g.top() + delta.y());
    if (m_edges & Qt::BottomEdge)
        g.setBottom(g.bottom() + delta.y());

    // Keep the opposite edge where it is when the size meets its limits.
    const QSize size = g.size().expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
    if (m_edges & Qt::LeftEdge)
        g.setLeft(g.right() - size.width() + 1);
    else
        g.setWidth(size.width());
    if (m_edges & Qt::TopEdge)
        g.setTop(g.bottom() - size.height() + 1);
    else
        g.setHeight(size.height());
    m_window->setGeometry(g);
}
