/*
 * Turns the platform's sleep and wake signals into Windows-style power codes and sends them
 * through HandlePowerBroadcast, which emits SystemSuspend.
 */
#include "shell/nativeeventhandler.h"

#include <platform/powerevents.h>

NativeEventHandler::NativeEventHandler(QObject *parent) : QObject(parent)
{
    auto *power = new platform::PowerEvents(this);
    connect(power, &platform::PowerEvents::sleeping, this,
            [this](bool suspend) { HandlePowerBroadcast(suspend ? Suspend : ResumeSuspend); });
}

bool NativeEventHandler::nativeEventFilter(const QByteArray &, void *, long *)
{
    return false;   // no power broadcasts among X11 events
}

bool NativeEventHandler::HandlePowerBroadcast(unsigned code)
{
    switch (code) {
    case QuerySuspend:
    case Suspend:
    case Standby:
        qWarning("POW SUSP");
        Q_EMIT SystemSuspend(true);
        return true;
    // QuerySuspend has already announced a suspend, so a refused one must be taken back like a
    // real resume. Codes outside both groups emit nothing and return false.
    case QuerySuspendFailed:
    case ResumeSuspend:
    case ResumeStandby:
        qWarning("POW SUSP RESUME");
        Q_EMIT SystemSuspend(false);
        return true;
    default:
        return false;
    }
}
