/*
 * Lays out and draws the button's icon and text by hand. The arrangement is read back from the
 * dynamic property at each paint, so SetIconAlign and setting the property directly have the same
 * effect.
 */
#include "widgets/tqlogopushbutton.h"

#include <QApplication>
#include <QPainter>

TQLogoPushButton::TQLogoPushButton(QWidget *parent) : TQPushButton(parent)
{
    SetIconAlign(Qt::AlignLeft);
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(this, &leave);
}

void TQLogoPushButton::SetIconAlign(Qt::Alignment align) { setProperty("iconAlign", int(align)); }

void TQLogoPushButton::PaintIcon(QPainter &painter, const QPixmap &pixmap)
{
    const QSize iconSz = iconSize();
    const QVariant alignProperty = property("iconAlign");
    const int align = alignProperty.isValid() ? alignProperty.toInt() : int(Qt::AlignLeft);
    painter.setFont(font());
    const int w = width();
    const int h = height();
    const int iw = iconSz.width();
    const int ih = iconSz.height();

    if (align == Qt::AlignLeft) {
        const int spacing = text().isEmpty() ? 0 : 10;
        const int textWidth = painter.fontMetrics().horizontalAdvance(text());
        if (IsHovered())
            painter.setPen(QColor("#42d5ff"));
        // Tested after hover, so the checked colour wins when both hold; with neither, the
        // painter's pen stays as it came.
        if (isCheckable() && isChecked())
            painter.setPen(QColor("#e6ab85"));
        // Centres icon, gap and text as one group: width 200, icon 20 and text 60 give x = 55,
        // with the text from 85 to 145.
        const int x = (w - textWidth - spacing - iw) / 2;
        painter.drawPixmap(QRect(x, (h - ih) / 2, iw, ih), pixmap);
        painter.drawText(QRect(x + iw + spacing, 0, textWidth, h), Qt::AlignCenter, text());
    } else if (align == Qt::AlignTop) {
        const int spacing = text().isEmpty() ? 0 : 5;
        painter.setPen(QColor(IsHovered() ? "#c2e5ee" : "#e7e7e7"));
        painter.drawPixmap(QRect((w - iw) / 2, spacing, iw, ih), pixmap);
        painter.drawText(QRect(0, ih, w, h - ih), Qt::AlignCenter, text());
    } else if (align == Qt::AlignRight) {
        const int spacing = text().isEmpty() ? 0 : 5;
        QFont textFont = painter.font();
        textFont.setPixelSize(16);
        painter.setFont(textFont);
        painter.setPen(QColor(IsHovered() ? "#c2e5ee" : "#aeaeae"));
        // With text the icon ends 15 px before the right edge; without text it touches the edge.
        painter.drawPixmap(QRect(w - iw - 3 * spacing, (h - ih) / 2, iw, ih), pixmap);
        painter.drawText(QRect(10, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}
