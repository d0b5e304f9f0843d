#pragma once
// Lets an object react right after another object has handled certain events: ask for the
// filter of (watched object, event types) and connect to EventNotify(). Callers asking for the
// same object and the same set of types share one filter. GUI thread only.

#include <QEvent>
#include <QList>
#include <QObject>

struct EventFilterKey {
    EventFilterKey(QObject *watched, QList<QEvent::Type> types);   // sorts the types

    QObject *watched;
    QList<QEvent::Type> types;

    bool operator==(const EventFilterKey &other) const
    {
        return watched == other.watched && types == other.types;
    }
};

class EventFilter : public QObject {
    Q_OBJECT
public:
    // The shared filter for the key made of the arguments, created and installed on first use.
    // The registry keeps it until the watched object is destroyed, then drops and deletes it.
    static EventFilter *GetEventFilter(QObject *watched, QList<QEvent::Type> types);

    explicit EventFilter(const EventFilterKey &key);

Q_SIGNALS:
    // The watched object has just handled one of the listed events.
    void EventNotify();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EventFilterKey m_key;
};
