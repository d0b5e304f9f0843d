/*
 * Covers the parent with a label that plays a GIF, and filters the parent's events to catch its
 * resizes. Show() starts the animation and Hide() stops it.
 */
#include "widgets/tqwaitingmask.h"

#include <QEvent>
#include <QMouseEvent>
#include <QMovie>

TQWaitingMask::TQWaitingMask(QWidget *parent) : QLabel(parent)
{
    m_movie = new QMovie(QStringLiteral(":/images/loading.gif"), "GIF", this);
    // The parent is used without a check, so it must not be null.
    parent->installEventFilter(this);
    setStyleSheet(QStringLiteral("background-color: #88eeeeee;"));
    setMovie(m_movie);
    resize(parent->size());
    setAlignment(Qt::AlignCenter);
}

void TQWaitingMask::Hide()
{
    hide();
    m_movie->stop();
}

void TQWaitingMask::Show()
{
    show();
    m_movie->start();
}

void TQWaitingMask::Refresh() { update(); }

bool TQWaitingMask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resize(parentWidget()->size());
    // False lets the parent still handle the event itself.
    return false;
}

// An accepted press does not go on to the parent widget.
void TQWaitingMask::mousePressEvent(QMouseEvent *event) { event->accept(); }
