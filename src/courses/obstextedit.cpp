/*
 * Paints the date panel's four texts over the text edit and reports a press on its upper left
 * part. The texts are plain fields read at each paint; setting them requests no repaint.
 */
#include "obstextedit.h"

#include <QMouseEvent>
#include <QPainter>

OBSTextEdit::OBSTextEdit(QWidget *parent) : QTextEdit(parent) {}

void OBSTextEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    const int w = width();
    const int h = height();

    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor("#3d4557"));
    painter.drawText(area.adjusted(w - 50, h - 40, 0, -5), Qt::TextWordWrap, courseCount + countSuffix);

    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor("#333333"));
    painter.drawText(area.adjusted(10, 5, -100, -100), Qt::TextWordWrap, tr("BackToday"));

    painter.setFont(this->font());
    painter.setPen(QColor("#3d4557"));
    painter.drawText(area.adjusted(w - 50, 5, 0, 40 - h), Qt::TextWordWrap, weekDay);

    QFont big = this->font();
    big.setPixelSize(70);
    big.setWeight(75);
    painter.setFont(big);
    // The insets leave a 100 x 100 square in the middle: a 300 x 200 panel is inset by 100 at the
    // sides and 50 above and below.
    painter.drawText(area.adjusted(w / 2 - 50, h / 2 - 50, 50 - w / 2, 50 - h / 2), Qt::AlignCenter, dayNumber);
}

void OBSTextEdit::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    backToTodayInfo.clicked = true;
    // At 300 x 200 the active area is 90 x 35 from (10, 5). Slots receive a reference to the
    // panel's own struct.
    if (rect().adjusted(10, 5, -200, -160).contains(event->pos()))
        emit BackToToday(backToTodayInfo);
}

void OBSTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();   // swallowed: the panel is not a text field for the teacher
}
