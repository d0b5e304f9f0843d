#include "engine/qtdisplay.h"

#include "engine/previewlayout.h"
#include "engine/qthelpers.h"

#include <widgets/placefollower.h>

#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

OBSQTDisplay::OBSQTDisplay(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);

    winId();   // the native window exists from now on, so its signals can be connected
    if (QWindow *window = windowHandle()) {
        connect(window, &QWindow::visibleChanged, this, &OBSQTDisplay::OnVisibleChanged);
        connect(window, &QWindow::screenChanged, this, &OBSQTDisplay::OnScreenChanged);
        // A top-level display may get no paint or resize after its first expose.
        window->installEventFilter(this);
    }
    m_place = new PlaceFollower(this, this);
    connect(m_place, &PlaceFollower::PlaceChanged, this, &OBSQTDisplay::PlaceNativeWindow);
}

OBSQTDisplay::~OBSQTDisplay()
{
    // QWidget's destructor destroys the native window, which then reports itself hidden and still
    // filters its events: nothing of this half-destroyed widget may answer. The libobs display
    // goes with the members, before the window it draws on.
    if (QWindow *window = windowHandle()) {
        disconnect(window, nullptr, this, nullptr);
        window->removeEventFilter(this);
    }
    delete m_place;   // it would report the hide events of the destruction to this half-destroyed widget
}

void OBSQTDisplay::CreateDisplay()
{
    if (m_display)
        return;
    QWindow *window = windowHandle();
    if (!window || !window->isExposed())
        return;
    const QSize size = DevicePixelSize(this);
    gs_init_data info = {};
    info.cx = uint32_t(size.width());
    info.cy = uint32_t(size.height());
    info.format = GS_RGBA;
    info.zsformat = GS_ZS_NONE;
    info.num_backbuffers = 0;
    info.adapter = 0;
    ToGraphicsWindow(winId(), info.window);
    m_display = obs_display_create(&info, 0);
    emit DisplayCreated(this);
}

void OBSQTDisplay::ResizeDisplay()
{
    if (!m_display)
        return;
    const QSize size = DevicePixelSize(this);
    obs_display_resize(m_display, uint32_t(size.width()), uint32_t(size.height()));
}

// Qt leaves a native child's X window where it was when an ancestor without a native window of
// its own only moves, without a resize (one side panel closing as another opens shifts the
// preview's column): it would then lie over the neighbouring widgets. The place follower reports
// those moves. A hidden display is left alone: Qt places the window itself when it shows it, and
// a place asked before the layout has sized the widget would come back from the X server after
// the right one and shrink the widget to it (a loaded machine left the preview at 100x30).
void OBSQTDisplay::PlaceNativeWindow()
{
    QWindow *window = windowHandle();
    QWidget *nativeParent = nativeParentWidget();
    if (isWindow() || !window || !nativeParent || !isVisible())
        return;
    const QRect place(mapTo(nativeParent, QPoint(0, 0)), size());
    if (window->geometry() != place)
        window->setGeometry(place);
}

// The X server reports each place and size asked of the native window in turn, and Qt makes a
// report the widget's geometry. Qt drops a request for what it last has on record, so a late report
// of an earlier geometry that lands between a layout's two requests (a panel opened, another
// closed) swallows the second, and the report of the first then leaves the widget there, over its
// neighbours, with nothing to ask again. A reported change goes back to the layout, which places
// the widget anew where the report disagrees with it.
void OBSQTDisplay::LayOutAgainAfterReport(const QEvent *event)
{
    if (!event->spontaneous() || isWindow())
        return;
    if (QLayout *layout = parentWidget() ? parentWidget()->layout() : nullptr)
        layout->invalidate();
}

bool OBSQTDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_display)
        QMetaObject::invokeMethod(this, &OBSQTDisplay::CreateDisplay, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void OBSQTDisplay::paintEvent(QPaintEvent *) { CreateDisplay(); }

void OBSQTDisplay::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    LayOutAgainAfterReport(event);
}

void OBSQTDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOutAgainAfterReport(event);
    CreateDisplay();
    if (isVisible() && m_display)
        ResizeDisplay();
    emit DisplayResized();
}

void OBSQTDisplay::OnVisibleChanged(bool visible)
{
    if (!visible)
        return;
    if (m_display)
        ResizeDisplay();
    else
        CreateDisplay();
}

void OBSQTDisplay::OnScreenChanged(QScreen *)
{
    CreateDisplay();
    ResizeDisplay();
}
