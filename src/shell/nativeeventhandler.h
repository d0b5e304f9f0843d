#pragma once
// Power events (sleep and wake-up) turned into SystemSuspend signals. Linux delivers them through
// logind rather than as window messages, so the native filter passes everything on and the
// power source feeds HandlePowerBroadcast with the matching broadcast codes.

#include <QAbstractNativeEventFilter>
#include <QObject>

class NativeEventHandler : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Power broadcast codes
    enum : unsigned { QuerySuspend = 0, QuerySuspendFailed = 2, Suspend = 4, Standby = 5,
                      ResumeSuspend = 7, ResumeStandby = 8, PowerStatusChange = 10 };

    explicit NativeEventHandler(QObject *parent = nullptr);
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
    bool HandlePowerBroadcast(unsigned code);   // true when the code is a suspend or resume

Q_SIGNALS:
    void SystemSuspend(bool suspend);
};
