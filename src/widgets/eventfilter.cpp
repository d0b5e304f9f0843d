#include "widgets/eventfilter.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QList<EventFilter *> &registry()
{
    static QList<EventFilter *> filters;
    return filters;
}

} // namespace

EventFilterKey::EventFilterKey(QObject *watched, QList<QEvent::Type> types) : watched(watched), types(std::move(types))
{
    std::sort(this->types.begin(), this->types.end());
}

EventFilter *EventFilter::GetEventFilter(QObject *watched, QList<QEvent::Type> types)
{
    const EventFilterKey key(watched, std::move(types));
    for (EventFilter *filter : registry())
        if (filter->m_key == key)
            return filter;

    auto *filter = new EventFilter(key);
    registry().append(filter);
    // Forget the filter with its object: a later object at the same address would otherwise be
    // matched to a filter that is not installed on it.
    if (watched) {
        connect(watched, &QObject::destroyed, filter, [filter] {
            registry().removeOne(filter);
            filter->deleteLater();
        });
    }
    return filter;
}

EventFilter::EventFilter(const EventFilterKey &key) : m_key(key)
{
    if (m_key.watched)
        m_key.watched->installEventFilter(this);
}

bool EventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_key.types.contains(event->type()))
        return QObject::eventFilter(watched, event);

    // Let the object (and its other filters) handle the event now, so that whoever listens sees
    // the state after it; this ends the first delivery.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    emit EventNotify();
    return true;
}
