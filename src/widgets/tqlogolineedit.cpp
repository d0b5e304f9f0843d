/*
 * Paints the decoration on top of the ordinary line edit, whose text margin SetLogo widens to
 * leave room for it. The parent is looked up at each paint, so the variant drawn follows the
 * widget's present place.
 */
#include "widgets/tqlogolineedit.h"

#include <QComboBox>
#include <QPainter>

void PaintFocusGlow(QPainter &painter, const QRect &rect)
{
    // More opaque toward the inside.
    painter.setPen(QColor("#0560dbf1"));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the extra -1 at the right and bottom.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(QColor("#2260dbf1"));
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.setPen(QColor("#8860dbf1"));
    painter.drawRect(rect.adjusted(2, 2, -3, -3));
}

TQLogoLineEdit::TQLogoLineEdit(QWidget *parent) : QLineEdit(parent)
{
    ensurePolished();
    resize(300, 50);
}

void TQLogoLineEdit::SetLogo(const QPixmap &logo)
{
    m_logo = logo;
    if (m_logo.isNull())
        return;
    // Leaves 2 px after the arrow's tip, which paintEvent puts at x = 44 inside a combo box and 47
    // standalone. A null logo has returned above, keeping the earlier margins.
    const int left = qobject_cast<QComboBox *>(parentWidget()) ? 46 : 49;
    setTextMargins(left, 0, 0, 0);
}

void TQLogoLineEdit::paintEvent(QPaintEvent *event)
{
    const bool inCombo = qobject_cast<QComboBox *>(parentWidget()) != nullptr;
    // The decoration sits 4 px further right standalone and 1 px inside a combo box.
    const int o = inCombo ? -1 : -4;
    QLineEdit::paintEvent(event);

    QPainter painter(this);
    painter.save();
    const int h = height();
    if (!m_logo.isNull()) {
        painter.drawPixmap((35 - m_logo.width()) / 2 - o, (h - m_logo.height()) / 2, m_logo);
        painter.setPen(QPen(QColor("#D1D1D1"), 1));
        painter.drawLine(38 - o, 5 - o, 38 - o, h + o - 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor("#D1D1D1"));
        // Standalone at height 50 the corners are (42, 19), (47, 25) and (42, 31).
        const QPointF arrow[3] = {QPointF(38 - o, (h - 12) / 2), QPointF(43 - o, h / 2),
                                  QPointF(38 - o, h - (h - 12) / 2)};
        painter.drawPolygon(arrow, 3);
    }
    if (!inCombo) {
        painter.setPen(QColor("#55888888"));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
        if (hasFocus())
            PaintFocusGlow(painter, rect());
    }
    painter.restore();
}
