/*
 * Turns two sources of device notices into the same two signals. Udev notices arrive on a socket
 * and are read when its notifier fires on the monitor's own thread. Test-pattern notices enter
 * through a static callback on whatever thread sends them, which looks the monitor up in the set
 * of live ones and queues the signal to its thread.
 */
#include "platform/videodevicemonitor.h"

#include "platform/capture/videobackend.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>

#include <libudev.h>

namespace {

Q_LOGGING_CATEGORY(lcDevices, "app.platform.devices", QtInfoMsg)

class UdevVideoMonitor;

// Live monitors; a test-pattern notice may come from any thread while a monitor is destroyed.
QMutex liveMutex;   // guards live
QSet<UdevVideoMonitor *> live;

class UdevVideoMonitor : public VideoDeviceMonitor {
public:
    UdevVideoMonitor()
    {
        QMutexLocker lock(&liveMutex);
        live.insert(this);
    }
    ~UdevVideoMonitor() override
    {
        // A callback already under way either posts its notice before the removal from live or no
        // longer finds the monitor there. The notifier goes before the udev monitor because it
        // watches that monitor's descriptor.
        DirectShow::RemoveTestPatternListener(&UdevVideoMonitor::OnTestPattern, this);
        {
            QMutexLocker lock(&liveMutex);
            live.remove(this);
        }
        delete m_notifier;
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

    bool start() override
    {
        DirectShow::AddTestPatternListener(&UdevVideoMonitor::OnTestPattern, this);
        m_udev = udev_new();
        if (!m_udev)
            return false;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        // The filter is set before receiving is enabled, so notices of other subsystems don't
        // queue up on the socket.
        if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0) {
            qCWarning(lcDevices) << "no udev notices for video devices";
            return false;
        }
        m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readNotice(); });
        return true;
    }

private:
    static void OnTestPattern(bool arrival, const std::string &path, void *param)
    {
        // The lock is held until the call is posted, so the monitor can't be destroyed between the
        // check and invokeMethod. Qt drops a posted call whose receiver is destroyed first.
        QMutexLocker lock(&liveMutex);
        auto *monitor = static_cast<UdevVideoMonitor *>(param);
        if (!live.contains(monitor))
            return;
        const QString text = QString::fromStdString(path);
        QMetaObject::invokeMethod(
            monitor, [monitor, arrival, text] { arrival ? emit monitor->deviceArrived() : emit monitor->deviceRemoved(text); },
            Qt::QueuedConnection);
    }

    void readNotice()
    {
        udev_device *device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        const QByteArray action = udev_device_get_action(device);
        const char *devnode = udev_device_get_devnode(device);
        // Other actions, such as "change", give no signal.
        if (action == "add") {
            emit deviceArrived();
        } else if (action == "remove" && devnode) {
            // The node's links are read from the notice itself, as they may already be gone from
            // the file system. These strings belong to device, so it is released last.
            std::vector<std::string> links;
            for (udev_list_entry *entry = udev_device_get_devlinks_list_entry(device); entry;
                 entry = udev_list_entry_get_next(entry))
                links.push_back(udev_list_entry_get_name(entry));
            emit deviceRemoved(QString::fromStdString(DirectShow::StableNodePath(devnode, links)));
        }
        udev_device_unref(device);
    }

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace

std::unique_ptr<VideoDeviceMonitor> createVideoDeviceMonitor() { return std::make_unique<UdevVideoMonitor>(); }
