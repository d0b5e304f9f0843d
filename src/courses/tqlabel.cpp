#include "tqlabel.h"

#include <QPainter>

TQLabel::TQLabel(QWidget *parent) : QLabel(parent) {}

void TQLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (paintType != 1 && paintType != 2)
        return;
    QPainter painter(this);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(16);
    painter.setFont(font);
    if (paintType == 1) {
        painter.fillRect(rect(), QColor(0, 0, 0, 0x7f));
        painter.setPen(QColor("#ffffff"));
        painter.drawText(rect().translated(1, 1), Qt::AlignCenter, tr("Current: %1").arg(currentText));
    } else {
        painter.setPen(QColor("#999999"));
        painter.drawText(rect(), Qt::AlignCenter, tr("No Course is available~"));
    }
}
