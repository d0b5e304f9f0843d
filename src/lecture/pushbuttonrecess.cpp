/*
 * Keeps a push button as wide as its text and reports the pointer's coming and going as signals.
 */
#include "lecture/pushbuttonrecess.h"

#include <QFontMetrics>
#include <QPainter>

PushButtonRecess::PushButtonRecess(QWidget *parent) : QPushButton(parent) { setMouseTracking(true); }

void PushButtonRecess::enterEvent(QEvent *event)
{
    emit enter();
    QPushButton::enterEvent(event);
}

void PushButtonRecess::leaveEvent(QEvent *event)
{
    emit leave();
    QPushButton::leaveEvent(event);
}

void PushButtonRecess::mouseMoveEvent(QMouseEvent *) {}

void PushButtonRecess::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before QPushButton::paintEvent opens its own on the widget.
        QPainter painter(this);
        const int width = painter.fontMetrics().horizontalAdvance(text()) + 30;
        // A 60-pixel text gives 90; once that fits, painting resizes nothing.
        if (width != this->width())
            setFixedWidth(width);
    }
    QPushButton::paintEvent(event);
}
