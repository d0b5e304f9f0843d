/*
 * Ties the pop-up list's width to the field and paints the glow over the finished control.
 */
#include "widgets/tqcombobox.h"

#include "widgets/tqlogolineedit.h"

#include <QListView>
#include <QPainter>

TQComboBox::TQComboBox(QWidget *parent) : QComboBox(parent) { setView(new QListView); }

void TQComboBox::paintEvent(QPaintEvent *event)
{
    // Repeated at each paint, so a resized field carries its list along.
    if (QWidget *container = view()->parentWidget())
        container->setFixedWidth(width() - 3);
    QComboBox::paintEvent(event);

    QPainter painter(this);
    painter.save();
    if (hasFocus())
        PaintFocusGlow(painter, rect());
    painter.restore();
}
