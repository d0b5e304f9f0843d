#include "lecture/tray/cropareawidget.h"

#include "lecture/tray/traygeometry.h"

#include <widgets/translucency.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {

QCursor ZoneCursor(int zone)
{
    static const char *const pictures[] = {
        nullptr, "SizeHorCursor", "SizeFDiagCursor", "SizeVerCursor", "SizeBDiagCursor",
        "SizeHorCursor", "SizeFDiagCursor", "SizeVerCursor", "SizeBDiagCursor",
    };
    const QPixmap picture(QStringLiteral(":/monitor-share/tq_lecture/monitor-share/%1.png").arg(pictures[zone]));
    return QCursor(picture);   // hot spot in the middle
}

QRect PrimaryScreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

CropAreaWidget::CropAreaWidget(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(CropAreaMinimum, CropAreaMinimum);
    setMouseTracking(true);
}

QColor CropAreaWidget::MarkColour() const
{
    QColor colour(QStringLiteral("#a62d32"));
    if (!hovered)
        colour.setAlpha(FaintAlpha);
    return colour;
}

QPainterPath CropAreaWidget::MarksPath() const
{
    QPainterPath path;
    const int w = width();
    const int h = height();
    const struct {
        QPoint corner;
        int sx, sy;
    } corners[] = {{QPoint(0, 0), 1, 1}, {QPoint(w - 1, 0), -1, 1}, {QPoint(0, h - 1), 1, -1}, {QPoint(w - 1, h - 1), -1, -1}};
    for (const auto &c : corners) {
        const QPoint s = c.corner + QPoint(2 * c.sx, 2 * c.sy);
        path.moveTo(s);
        path.lineTo(s + QPoint(MarkLength * c.sx, 0));
        path.moveTo(s);
        path.lineTo(s + QPoint(0, MarkLength * c.sy));
    }
    return path;
}

void CropAreaWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a compositor nothing blends a faint stroke with the desktop: it would come out
    // nearly black, so the marks are drawn in their full colour there.
    QColor colour = MarkColour();
    if (!TranslucentWindowsShown())
        colour.setAlpha(255);
    painter.setPen(QPen(colour, PenWidth));
    painter.drawPath(MarksPath());
}

// Without a compositor a translucent window shows whatever lay in its memory: the window is cut
// down to the eight strokes (square caps included) and never covers the shared picture.
void CropAreaWidget::UpdateMask()
{
    if (TranslucentWindowsShown()) {
        clearMask();
        return;
    }
    QRegion region;
    const int half = PenWidth / 2;
    const QPainterPath path = MarksPath();
    for (int i = 0; i + 1 < path.elementCount(); i += 2) {
        const QPoint from = QPointF(path.elementAt(i)).toPoint();
        const QPoint to = QPointF(path.elementAt(i + 1)).toPoint();
        region += QRect(QPoint(std::min(from.x(), to.x()) - half, std::min(from.y(), to.y()) - half),
                        QPoint(std::max(from.x(), to.x()) + half, std::max(from.y(), to.y()) + half));
    }
    setMask(region);
}

void CropAreaWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateMask();
}

void CropAreaWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateMask();
}

void CropAreaWidget::SetAreaGeometry(const QRect &rect)
{
    const std::optional<QRect> taken = ClampCropArea(rect, PrimaryScreenGeometry());
    if (!taken)
        return;   // past the right or bottom screen edge: the rectangle stops there
    setGeometry(*taken);
    emit cropAreaChanged(geometry());
}

void CropAreaWidget::mousePressEvent(QMouseEvent *event)
{
    pressed = true;
    lastPoint = event->globalPos();
}

void CropAreaWidget::mouseReleaseEvent(QMouseEvent *) { pressed = false; }

void CropAreaWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (pressed && zone != ZoneNone) {
        const QPoint delta = lastPoint - event->globalPos();
        SetAreaGeometry(DraggedCropArea(zone, geometry(), delta));
        lastPoint = event->globalPos();
        return;
    }
    // The zone stays as the last hit left it, so a drag from inside moves the edge passed last.
    if (const int hit = CropZoneAt(event->pos(), size())) {
        zone = hit;
        setCursor(ZoneCursor(hit));
    }
}

void CropAreaWidget::enterEvent(QEvent *)
{
    hovered = true;
    update();
}

void CropAreaWidget::leaveEvent(QEvent *)
{
    hovered = false;
    update();
}

void CropAreaWidget::keyPressEvent(QKeyEvent *event) { event->accept(); }

void CropAreaWidget::keyReleaseEvent(QKeyEvent *) { update(); }
