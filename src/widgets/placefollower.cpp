#include "widgets/placefollower.h"

#include <QEvent>
#include <QWidget>

PlaceFollower::PlaceFollower(QWidget *anchor, QWidget *follower) : QObject(follower), m_anchor(anchor), m_follower(follower)
{
    WatchChain();
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &PlaceFollower::Unwatch);   // nothing left to follow
    if (m_follower)
        m_follower->installEventFilter(this);   // for its showing; it may be in the chain too
}

PlaceFollower::~PlaceFollower()
{
    Unwatch();
    if (m_follower)
        m_follower->removeEventFilter(this);
}

// Through the widgets' own places up to the window: mapToGlobal() would stop at the first native
// window on the way (the preview's), whose place may not have been brought up to date yet by the
// time this is asked.
QRect PlaceFollower::ScreenRect(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return QRect(window->mapToGlobal(widget->mapTo(window, QPoint(0, 0))), widget->size());
}

void PlaceFollower::Unwatch()
{
    for (const QPointer<QWidget> &widget : qAsConst(m_chain))
        if (widget)
            widget->removeEventFilter(this);
    m_chain.clear();
}

void PlaceFollower::WatchChain()
{
    Unwatch();
    for (QWidget *widget = m_anchor; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        m_chain << widget;
    }
}

bool PlaceFollower::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has set the new place, size or visibility before it sends these events. Hiding moves
    // nothing, and a window's destructor hides it while the owners of the slots are half gone.
    const QEvent::Type type = event->type();
    if (!m_anchor || (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show
                      && type != QEvent::ParentChange))
        return false;
    bool inChain = false;
    for (const QPointer<QWidget> &widget : qAsConst(m_chain))
        inChain = inChain || widget.data() == watched;
    if (!inChain && type != QEvent::Show)
        return false;   // the follower window's own moves are its owner's doing
    if (inChain && type == QEvent::ParentChange)
        WatchChain();   // a new chain of ancestors up to a new window
    emit PlaceChanged();
    return false;
}
