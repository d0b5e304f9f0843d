#pragma once
// The one owner of the cameras: it lists the capture devices on a camera thread of its own, keeps
// one "tq_dshow" source per camera it has seen (never destroyed while the process runs), speaks to
// the rest of the program in camera ids (name ":" path, each escaped), and manages the default
// camera, the one shown by the current scene's "defaultCamera" item. Requests that change a camera
// are queued and carried out on the camera thread. Public calls are for the GUI thread; the data
// both threads read (devices and sources) sits behind a lock.

#include <platform/capture/capturetypes.h>

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <obs.hpp>

class QThread;
class QTimer;
class SceneItem;
class VideoDeviceMonitor;

class CameraManage : public QObject {
    Q_OBJECT
public:
    enum ActionType { Open = 0, Close = 1, Resolution = 2, FrameInterval = 3 };

    // A queued request; equal when source and type are equal (the value is not compared).
    struct Action {
        OBSSource source;
        int type = -1;
        QString value;
        bool operator==(const Action &other) const { return source == other.source && type == other.type; }
    };

    // What the camera thread uses of the system; tests replace them.
    struct Dependencies {
        std::function<bool(std::vector<DirectShow::VideoDevice> &)> listDevices;   // default: the capture layer
        std::function<std::unique_ptr<VideoDeviceMonitor>()> makeMonitor;         // default: udev and test patterns
        int settleMs = 500;                                                       // arrivals settle this long
    };

    static CameraManage *instance();
    // A manager of its own (tests); the process uses instance().
    explicit CameraManage(Dependencies dependencies, QObject *parent = nullptr);
    ~CameraManage() override;

    void Inited();    // starts the camera thread; answered by cameraInited
    void shutdown();  // stops it: queued actions are dropped, the thread joined
    bool isInited() const { return inited; }

    // Devices and ids.
    QList<DirectShow::VideoDevice> videoDevices() const;
    QStringList cameraIdList() const;
    QStringList cameraNameList() const;
    static QString deviceId(const DirectShow::VideoDevice &device);
    static QString cameraName(const QString &id);
    DirectShow::VideoDevice videoDevice(const QString &id) const;
    QList<DirectShow::VideoDevice> videoDevicesByName(const QString &name) const;
    QStringList cameraIdsByName(const QString &name) const;
    static QString closedResolutionStr(int x, int y, const DirectShow::VideoDevice &device);

    static QString encodeDeviceId(const DirectShow::VideoDevice &device);
    static bool decodeDeviceId(const QString &text, QString &name, QString &path);
    static QString encodeIdPart(const QString &part);
    static QString decodeIdPart(const QString &part);
    static DirectShow::VideoInfo defaultCapability(const DirectShow::VideoDevice &device);

    // Sources.
    OBSSource cameraSource(const QString &id) const;
    QMap<QString, OBSSource> cameraSourceMap() const;
    QString cameraIdOfSource(const OBSSource &source) const;
    QString cameraNameOfSource(const OBSSource &source) const;
    DirectShow::VideoDevice videoDeviceOfSource(const OBSSource &source) const;
    QList<OBSSource> availableCameraSources() const;
    QList<OBSSource> cameraSourcesByName(const QString &name) const;
    bool isOpened(const QString &id) const;
    bool isLastOpened(const QString &id) const;
    int activateState(const QString &id) const;

    // The default camera ("defaultCamera" item of the current scene).
    OBSSource defaultCameraSource() const;
    QString defaultCameraId() const;
    QString defaultCameraName() const;
    int defaultCameraActivateState() const;
    void setDefaultCameraVisible(bool visible);
    bool isDefaultCameraVisible() const;
    void setDefaultCamera(const QString &id);
    void rebindDefaultCamera(SceneItem *item, const QString &id);
    // Opens the default camera after delayMs unless a close of it is asked for first: the camera
    // stays closed when the user leaves before the delay is over. A new call starts the delay again.
    void openDefaultCameraLater(int delayMs);

    // Requests, queued for the camera thread; nothing for an id without a source.
    void openCamera(const QString &id);
    void closeCamera(const QString &id);
    void setResolution(const QString &id, const QString &text);
    void setFrameInterval(const QString &id, int interval);

    // The queue (any thread).
    void pushAction(const Action &action);
    Action popAction();
    void clearActions();
    void removeAction(const Action &action);
    int queuedActions() const;

    // The camera thread's context object, for tests that need to hold the thread; null before Inited.
    QObject *cameraThreadContext() const;
    OBSSource addCameraSource(const QString &id);

public Q_SLOTS:
    void openDefaultCamera();
    void closeDefaultCamera();
    void onStretchItemEvent(const SceneItem *item);
    void onDeviceArrival(QString id);
    void onDeviceMoveComplete(QString id);
    void onCameraInited();

Q_SIGNALS:
    void privateInited();
    void cameraInited();
    void deviceArrival(QString id);
    void deviceMoveComplete(QString id);
    void defaultCameraChanged();
    void cameraOpened(QString id);
    void cameraClosed(QString id);

private:
    friend class CameraThreadWorker;

    // Camera thread.
    void rescanDevices();
    void deviceRemovedNotice(const QString &path);
    void executeAction(const Action &action);
    void processEvent(const OBSSource &source);

    void postActionNotice();
    void cancelDelayedOpen(const QString &closedId);
    SceneItem *defaultCameraItem() const;
    QString cameraIdOfSourceLocked(const OBSSource &source) const;
    static void OnProcessEventSignal(void *param, calldata_t *cd);

    Dependencies dependencies;
    QThread *threadHandle = nullptr;          // the camera thread
    QObject *worker = nullptr;                // lives on the camera thread
    QTimer *delayedDefaultOpen = nullptr;     // openDefaultCameraLater's wait (GUI thread)
    mutable QMutex dataMutex;                 // guards devices and sources (read by both threads)
    QList<DirectShow::VideoDevice> devices;   // in order of discovery
    QMap<QString, OBSSource> sources;         // never shrinks
    QList<Action> listActions;
    mutable QMutex mutex;                     // guards listActions
    bool inited = false;
    bool signalConnected = false;
};

