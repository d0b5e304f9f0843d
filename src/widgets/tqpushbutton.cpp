/*
 * Lets the style draw the button with a blank icon of the real size, then paints the real pixmap
 * over it. Enter and leave events record the hover state, which paintEvent() hands to
 * IconPixmap(). Subclasses change these steps through StyleDrawsText() and PaintIcon().
 */
#include "widgets/tqpushbutton.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace tqbutton {

QIcon BlankIcon(const QSize &size)
{
    QPixmap blank(size);
    blank.fill(QColor("#00ffffff"));
    return QIcon(blank);
}

QPixmap IconPixmap(const QAbstractButton &button, bool hover)
{
    // Hover wins over the other states: a disabled or checked button under the mouse also shows
    // Active/On.
    if (hover)
        return button.icon().pixmap(button.iconSize(), QIcon::Active, QIcon::On);
    return button.icon().pixmap(button.iconSize(), button.isEnabled() ? QIcon::Normal : QIcon::Disabled,
                                button.isChecked() ? QIcon::On : QIcon::Off);
}

} // namespace tqbutton

TQPushButton::TQPushButton(QWidget *parent) : QPushButton(parent) {}

void TQPushButton::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
    m_hover = true;
}

void TQPushButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hover = false;
}

void TQPushButton::paintEvent(QPaintEvent *event)
{
    // The base class paints alone here; a painter of our own is opened only after this return.
    if (icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    option.icon = tqbutton::BlankIcon(iconSize());
    if (!StyleDrawsText())
        option.text.clear();

    QPainter painter(this);
    // The style may leave its own pen and font behind; icon and text start from the widget's.
    painter.save();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.restore();

    PaintIcon(painter, tqbutton::IconPixmap(*this, m_hover));
}

void TQPushButton::PaintIcon(QPainter &painter, const QPixmap &pixmap)
{
    const QSize iconSz = iconSize();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Centres icon, a gap of 10 and text as one group: width 120, text 50 and icon 20 put the icon
    // at x = 20.
    const QRect target((width() - textWidth - 10 - iconSz.width()) / 2, (height() - iconSz.height()) / 2,
                       iconSz.width(), iconSz.height());
    painter.drawPixmap(target, pixmap);
}
