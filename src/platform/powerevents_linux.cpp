/*
 * Subscribes to logind's sleep signal once, in the constructor, and passes its flag on as
 * sleeping. There is no second try: without a system bus, m_connected stays false.
 */
#include "platform/powerevents.h"

#include <QDBusConnection>

namespace platform {

PowerEvents::PowerEvents(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // QtDBus only connects through the string-based slot form.
    m_connected = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                              SLOT(onPrepareForSleep(bool)));
}

void PowerEvents::onPrepareForSleep(bool start) { Q_EMIT sleeping(start); }

} // namespace platform
