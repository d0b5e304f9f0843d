/*
 * Announces Return and keypad Enter ahead of QLineEdit's own handling, so directly connected slots
 * run before returnPressed().
 */
#include "lecture/lineeditrecess.h"

#include <QKeyEvent>

LineEditRecess::LineEditRecess(QWidget *parent) : QLineEdit(parent) { setAlignment(Qt::AlignCenter); }

void LineEditRecess::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit key_enter_pressed();
    QLineEdit::keyPressEvent(event);
}
