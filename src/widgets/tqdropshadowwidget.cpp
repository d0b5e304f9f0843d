/*
 * Draws its own body and shadow and moves the window by the mouse: a left press arms the drag,
 * moves apply the offset stored at the press, and a release disarms it.
 */
#include "widgets/tqdropshadowwidget.h"

#include "widgets/translucency.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

TQDropShadowWidget::TQDropShadowWidget(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TQDropShadowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Subtracted again in mouseMoveEvent, which keeps the grabbed point under the pointer.
    m_dragOffset = event->globalPos() - pos();
}

void TQDropShadowWidget::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }

void TQDropShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
}

void TQDropShadowWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addRect(ShadowWidth, ShadowWidth, w - 2 * ShadowWidth, h - 2 * ShadowWidth);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!TranslucentWindowsShown())
        painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillPath(body, QBrush(Qt::white));

    QColor color(0, 0, 0);
    // Rings go outward from the body's edge while fading: i = 0 has inset 10 and alpha 150, i = 4
    // inset 6 and alpha 50, i = 9 inset 1 and alpha 0. A ShadowWidth above 10 would make the alpha
    // negative.
    for (int i = 0; i < ShadowWidth; ++i) {
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        const int inset = ShadowWidth - i;
        ring.addRect(inset, inset, w - 2 * inset, h - 2 * inset);
        color.setAlpha(int(150 - qSqrt(i) * 50));
        painter.setPen(color);
        painter.drawPath(ring);
    }
}
