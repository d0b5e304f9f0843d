#include "widgets/tqlogopushbutton.h"

#include "widgets/tqpushbutton.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

TQLogoPushButton::TQLogoPushButton(QWidget *parent) : QPushButton(parent)
{
    SetIconAlign(Qt::AlignLeft);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(this, &leave);
}

void TQLogoPushButton::SetIconAlign(Qt::Alignment align) { setProperty("iconAlign", int(align)); }

void TQLogoPushButton::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
    m_hover = true;
}

void TQLogoPushButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hover = false;
}

void TQLogoPushButton::paintEvent(QPaintEvent *event)
{
    if (icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    const QSize iconSz = iconSize();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.icon = tqbutton::BlankIcon(iconSz);
    option.text.clear();

    QPainter painter(this);
    // The style may leave its own pen and font behind; icon and text start from the widget's.
    painter.save();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.restore();

    const QVariant alignProperty = property("iconAlign");
    const int align = alignProperty.isValid() ? alignProperty.toInt() : int(Qt::AlignLeft);
    const QPixmap pixmap = tqbutton::IconPixmap(*this, m_hover);
    painter.setFont(font());
    const int w = width();
    const int h = height();
    const int iw = iconSz.width();
    const int ih = iconSz.height();

    if (align == Qt::AlignLeft) {
        const int spacing = text().isEmpty() ? 0 : 10;
        const int textWidth = painter.fontMetrics().horizontalAdvance(text());
        if (m_hover)
            painter.setPen(QColor("#42d5ff"));
        if (isCheckable() && isChecked())
            painter.setPen(QColor("#e6ab85"));
        const int x = (w - textWidth - spacing - iw) / 2;
        painter.drawPixmap(QRect(x, (h - ih) / 2, iw, ih), pixmap);
        painter.drawText(QRect(x + iw + spacing, 0, textWidth, h), Qt::AlignCenter, text());
    } else if (align == Qt::AlignTop) {
        const int spacing = text().isEmpty() ? 0 : 5;
        painter.setPen(QColor(m_hover ? "#c2e5ee" : "#e7e7e7"));
        painter.drawPixmap(QRect((w - iw) / 2, spacing, iw, ih), pixmap);
        painter.drawText(QRect(0, ih, w, h - ih), Qt::AlignCenter, text());
    } else if (align == Qt::AlignRight) {
        const int spacing = text().isEmpty() ? 0 : 5;
        QFont textFont = painter.font();
        textFont.setPixelSize(16);
        painter.setFont(textFont);
        painter.setPen(QColor(m_hover ? "#c2e5ee" : "#aeaeae"));
        painter.drawPixmap(QRect(w - iw - 3 * spacing, (h - ih) / 2, iw, ih), pixmap);
        painter.drawText(QRect(10, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}
