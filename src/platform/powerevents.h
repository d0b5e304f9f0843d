#pragma once
// System sleep and wake-up notifications. On Linux they come from logind's PrepareForSleep signal
// on the system bus; without a system bus (containers, CI) the source stays silent.

#include <QObject>

namespace platform {

class PowerEvents : public QObject {   // GUI thread only
    Q_OBJECT
public:
    explicit PowerEvents(QObject *parent = nullptr);
    bool isConnected() const { return m_connected; }

Q_SIGNALS:
    void sleeping(bool suspend);   // true before sleep, false after wake-up

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    bool m_connected = false;
};

} // namespace platform
