/*
 * Caps the content's maximum width at the viewport's new width on each resize, before the base
 * class lays out.
 */
#include "engine/properties/vscrollarea.h"

#include <QResizeEvent>

VScrollArea::VScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void VScrollArea::resizeEvent(QResizeEvent *event)
{
    if (widget())
        widget()->setMaximumWidth(event->size().width());
    QScrollArea::resizeEvent(event);
}
