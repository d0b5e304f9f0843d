#pragma once
// Tells when video capture devices come and go: udev's "video4linux" notices and the plugging of
// test-pattern devices. Removal notices carry the device's listed path (see
// DirectShow::StableNodePath). Lives on the thread that creates it; the signals are emitted there.

#include <QObject>
#include <QString>

#include <memory>

class VideoDeviceMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoDeviceMonitor() override = default;
    // Starts listening; false when the system offers no notices (test-pattern notices still come).
    virtual bool start() = 0;

Q_SIGNALS:
    void deviceArrived();
    void deviceRemoved(const QString &path);
};

std::unique_ptr<VideoDeviceMonitor> createVideoDeviceMonitor();
