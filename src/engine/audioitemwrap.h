#pragma once
// One microphone or speaker capture source of the lecture window: its device list, the chosen
// device, the device volume level, and the source's device signals as Qt signals. The methods run
// on the GUI thread; the signals are emitted on the capture source's threads (receivers on the GUI
// thread get them queued).

#include <QMap>
#include <QObject>
#include <QString>

#include <obs.hpp>

class AudioItemWrap : public QObject {
    Q_OBJECT
public:
    explicit AudioItemWrap(OBSSource source = nullptr, QObject *parent = nullptr);
    ~AudioItemWrap() override;

    OBSSource GetSource() const { return source; }
    // Stops the old source's relays before the new source's signals are connected; null allowed.
    void SetSource(OBSSource newSource);

    QMap<QString, QString> GetDevices() const;     // device id -> display name
    QMap<QString, QString> GetDeviceIds() const;   // display name -> device id
    // By display name; "default" passes through, an unlisted name stores an empty id.
    void SetDevice(const QString &name);
    void SetDefaultDevice();
    QString GetCurrentDevice() const;     // display name of the stored id; empty when not listed
    QString GetCurrentDeviceId() const;
    bool IsLevelDbEnabled() const;
    float GetLevelDb() const;            // -1000 without a source

Q_SIGNALS:
    void audioDeviceActive(QString id);
    void audioDeviceDeActive(QString id);
    void audioDeviceInitFalse(QString id);
    void audioDeviceVolumeLevelChanged(float level);
    // The audio server went away (false) or is back (true).
    void audioServerState(bool connected);

private:
    void Connect();
    void Disconnect();
    void Refresh() const;   // the source re-reads its device level into its settings
    static void DeviceActive(void *data, calldata_t *cd);
    static void DeviceDeActive(void *data, calldata_t *cd);
    static void DeviceInitFalse(void *data, calldata_t *cd);
    static void VolumeLevelChanged(void *data, calldata_t *cd);
    static void ServerState(void *data, calldata_t *cd);

    OBSSource source;
};
