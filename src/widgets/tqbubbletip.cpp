#include "widgets/tqbubbletip.h"

#include "widgets/placefollower.h"
#include "widgets/windowplace.h"
#include "widgets/screenfit.h"
#include "widgets/translucency.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

QString sideWord(Qt::Alignment side)
{
    if (side == Qt::AlignTop)
        return QStringLiteral("top");
    if (side == Qt::AlignBottom)
        return QStringLiteral("bottom");
    if (side == Qt::AlignLeft)
        return QStringLiteral("left");
    if (side == Qt::AlignRight)
        return QStringLiteral("right");
    return QString();
}

} // namespace

TQBubbleTip::TQBubbleTip(const QString &text, int timeoutMs, QWidget *anchor, Qt::Alignment side)
    : QLabel(text, anchor), m_side(side)
{
    if (anchor) {
        anchor->installEventFilter(this);   // for its hiding
        connect(new PlaceFollower(anchor, this), &PlaceFollower::PlaceChanged, this, &TQBubbleTip::UpdatePosition);
    }
    if (side == Qt::AlignTop || side == Qt::AlignBottom)
        setMinimumSize(35, 35);
    else
        setMinimumSize(45, 30);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    if (timeoutMs >= 0) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &QWidget::close);
        timer->start(timeoutMs);
    }
    setStyleSheet(QStringLiteral("padding: 2px; padding-%1: %2px;").arg(sideWord(side)).arg(ArrowDepth));
    // Take the final size now: placing the tip above or left of its anchor needs it, and a window
    // that is sized only when shown would first appear far from its anchor.
    ensurePolished();
    adjustSize();
    // A text wider than the screen breaks into lines instead of running off its edge.
    const QRect area = anchor ? FreeAreaOf(QGuiApplication::screenAt(anchor->mapToGlobal(QPoint(0, 0)))) : QRect();
    if (area.isValid() && width() > area.width()) {
        setWordWrap(true);
        setFixedWidth(area.width());
        setFixedHeight(heightForWidth(area.width()));
    }
    UpdatePosition();
}

void TQBubbleTip::UpdatePosition()
{
    const QWidget *anchor = parentWidget();
    if (!anchor)
        return;   // nothing to point at: the tip stays where its owner puts it
    QPoint corner;
    if (m_side == Qt::AlignTop)
        corner = anchor->mapToGlobal(QPoint(0, anchor->height() - 1));
    else if (m_side == Qt::AlignBottom)
        corner = anchor->mapToGlobal(QPoint(0, 0)) - QPoint(0, height());
    else if (m_side == Qt::AlignLeft)
        corner = anchor->mapToGlobal(QPoint(anchor->width() - 1, 0));
    else if (m_side == Qt::AlignRight)
        corner = anchor->mapToGlobal(QPoint(0, 0)) - QPoint(width(), 0);
    else
        return;
    // An anchor near the screen's edge (a send button at the right of a laptop screen) would leave
    // part of the tip off screen: the tip slides along the anchor's side into the screen, and its
    // arrow slides back so that it still points at the anchor.
    const QRect area = FreeAreaOf(QGuiApplication::screenAt(anchor->mapToGlobal(anchor->rect().center())));
    const QPoint wanted = corner;
    if (area.isValid()) {
        if (m_side == Qt::AlignTop || m_side == Qt::AlignBottom)
            corner.setX(qMax(area.left(), qMin(corner.x(), area.right() + 1 - width())));
        else
            corner.setY(qMax(area.top(), qMin(corner.y(), area.bottom() + 1 - height())));
    }
    const bool across = m_side == Qt::AlignTop || m_side == Qt::AlignBottom;
    const int room = across ? width() - 3 * ArrowDepth : height() - 3 * ArrowDepth;
    const int shift = qBound(0, across ? wanted.x() - corner.x() : wanted.y() - corner.y(), qMax(room, 0));
    if (shift != m_arrowShift) {
        m_arrowShift = shift;
        update();
    }
    PlaceWindow(this, QRect(corner, size()));
}

bool TQBubbleTip::eventFilter(QObject *watched, QEvent *event)
{
    // A tip about a control no longer shown (a mode change hid it) would point at nothing.
    if (watched == parentWidget() && event->type() == QEvent::Hide)
        close();
    return false;
}

QPolygonF TQBubbleTip::OutlinePoints(Qt::Alignment side, const QSize &size, qreal arrowShift)
{
    const qreal a = ArrowDepth;
    const qreal s = arrowShift;
    const qreal w = size.width();
    const qreal h = size.height();
    using P = QPointF;
    if (side == Qt::AlignTop)
        return QPolygonF({P(1, a), P(s + a, a), P(s + 1.3 * a, 1), P(s + 2 * a, a),
                         P(w - 1, a), P(w - 1, h - 1), P(1, h - 1), P(1, a)});
    if (side == Qt::AlignBottom)
        return QPolygonF({P(1, h - a), P(s + a, h - a), P(s + 1.3 * a, h), P(s + 2 * a, h - a),
                         P(w - 1, h - a), P(w - 1, 1), P(1, 1), P(1, h - a)});
    if (side == Qt::AlignLeft)
        return QPolygonF({P(a, 1), P(w - 1, 1), P(w - 1, h - 1), P(a, h - 1),
                         P(a, s + 2 * a), P(1, s + 1.3 * a), P(a, s + a), P(a, 1)});
    if (side == Qt::AlignRight)
        return QPolygonF({P(w - a, 1), P(1, 1), P(1, h - 1), P(w - a, h - 1),
                         P(w - a, s + 2 * a), P(w - 1, s + 1.3 * a), P(w - a, s + a), P(w - a, 1)});
    return {};
}

void TQBubbleTip::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!TranslucentWindowsShown()) {
            // Stand in for what lies behind: the anchor's window.
            const QWidget *behind = parentWidget() ? parentWidget()->window() : this;
            painter.fillRect(rect(), behind->palette().color(QPalette::Window));
        }
        const QPolygonF points = OutlinePoints(m_side, size(), m_arrowShift);
        if (!points.isEmpty()) {
            QPainterPath path;
            path.addPolygon(points);
            painter.fillPath(path, QBrush(QColor("#f7f1aa")));
            painter.setPen(QColor("#eb6911"));
            painter.drawPath(path);
        }
    }
    QLabel::paintEvent(event);
}
