/*
 * Paints the bar from two pictures instead of the widget style, so no percentage text appears.
 */
#include "upgrader/progressbar.h"

#include <QPainter>
#include <QPixmap>

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent) { setRange(0, 100); }

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/upgrade/images/upgrader/bg_progress.png")));
    const int span = maximum() - minimum();
    const int fill = span > 0 ? width() * value() / span : 0;
    QRect filled = rect();
    filled.setWidth(fill);
    // Passing the filled rectangle as source too crops the picture instead of squeezing it.
    painter.drawPixmap(filled, QPixmap(QStringLiteral(":/upgrade/images/upgrader/fg_progress.png")), filled);
}
