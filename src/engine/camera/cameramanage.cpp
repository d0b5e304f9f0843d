/*
 * Tracks the machine's cameras and carries out the requests made on them. A scan or a removal
 * notice on the camera thread becomes a signal carrying an id, and slots on the manager's own
 * thread create, reopen or close the matching source. Requests travel the other way: an entry goes
 * into a queue and a notice is posted to the worker, which takes one entry per notice and sets
 * properties on the source. One mutex covers the device list and the source map, another the
 * queue. Requests are served once Inited has started the thread, and shutdown takes it all down
 * again.
 */
#include "engine/camera/cameramanage.h"

#include "engine/camera/arrivalsettle.h"
#include "engine/enginelog.h"

#include <obs-ext/obs-ext.h>
#include <platform/capture/devicelisting.h>
#include <platform/capture/videobackend.h>
#include <platform/videodevicemonitor.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/obsapp.h>

#include <QElapsedTimer>

#include <atomic>
#include <QThread>
#include <QTimer>

#include <util/threading.h>

using DirectShow::VideoDevice;
using DirectShow::VideoInfo;

namespace {

// One access to a run-time property of a source, its handle freed at the end of the statement.
struct Prop {
    // A named Prop, such as the batch in executeAction, keeps its handle until its scope ends.
    // Pass the handle on, not the Prop: a copy would call property_destroy on it twice.
    obs_runtime_property_t *handle;
    Prop(const OBSSource &source, const char *name) : handle(obs_source_get_property(source, name)) {}
    ~Prop() { property_destroy(handle); }
};

bool SameDevice(const VideoDevice &a, const VideoDevice &b)
{
    // Name and path both enter the id, so two cameras of one model stay apart by their paths.
    return CameraManage::encodeDeviceId(a) == CameraManage::encodeDeviceId(b);
}

// Removal notices and listed paths are compared in one normal form: device paths differ in case
// only by accident of how they were written down.
QString NormalPath(const QString &path) { return path.toLower(); }

} // namespace

// The camera thread's side: the device monitor, the arrival settle timer and the served requests.
class CameraThreadWorker : public QObject {
public:
    // Runs on the manager's thread, before the move to the camera thread, so the timer and the
    // monitor are left to start().
    explicit CameraThreadWorker(CameraManage *manager) : manager(manager), settle(manager->dependencies.settleMs) {}

    // Runs on the camera thread: a QTimer has to be started and stopped in the thread it lives in.
    void start()
    {
        os_set_thread_name("CameraManage");
        settleTimer = new QTimer(this);
        settleTimer->setSingleShot(true);
        connect(settleTimer, &QTimer::timeout, this, [this] { onSettleTimeout(); });
        clock.start();
        // Listening starts before the first scan, so a camera plugged in between is not missed.
        std::unique_ptr<VideoDeviceMonitor> made =
            manager->dependencies.makeMonitor ? manager->dependencies.makeMonitor() : createVideoDeviceMonitor();
        // Going without a monitor is accepted: the scan below still finds the cameras present now.
        if (made) {
            monitor = made.release();
            // Ownership has left the unique_ptr; with the worker as parent, the monitor is deleted
            // along with it.
            monitor->setParent(this);
            connect(monitor, &VideoDeviceMonitor::deviceArrived, this, [this] { onArrival(); });
            connect(monitor, &VideoDeviceMonitor::deviceRemoved, this,
                    [this](const QString &path) { manager->deviceRemovedNotice(path); });
            if (!monitor->start())
                qCWarning(lcEngine) << "CameraManage: no device notices; changes after the first scan are not seen";
        }
        // The arrivals of this scan are queued to the manager's thread ahead of privateInited, so
        // onDeviceArrival has handled each of them before cameraInited goes out.
        manager->rescanDevices();
        emit manager->privateInited();
    }

    // Starting a running timer replaces its deadline, so a burst of notices leaves one pending
    // timeout, not one each.
    void onArrival() { settleTimer->start(settle.arrival(clock.elapsed())); }

    void onSettleTimeout()
    {
        // True from fire() means scan now. Otherwise a positive waitMs asks for another try after
        // that time, and zero or less leaves the timer stopped until the next arrival.
        int waitMs = -1;
        if (settle.fire(clock.elapsed(), waitMs))
            manager->rescanDevices();
        else if (waitMs > 0)
            settleTimer->start(waitMs);
    }

    // One notice serves one entry, so whoever pushes an action also has to post a notice.
    void serveAction() { manager->executeAction(manager->popAction()); }

    // Outlives the worker, since shutdown joins the thread before the manager is destroyed.
    CameraManage *manager;
    ArrivalSettle settle;
    // Milliseconds since start(), the common time base of arrival() and fire().
    QElapsedTimer clock;
    QTimer *settleTimer = nullptr;
    VideoDeviceMonitor *monitor = nullptr;
};

// ---- lifecycle ---------------------------------------------------------------------------------------

namespace {
// Read without a lock by instance(), and compared in Inited to tell the process-wide manager from
// a separate one.
std::atomic<CameraManage *> singleton{nullptr};
} // namespace

// The atomic load answers later calls without locking. The second look under the mutex keeps two
// racing first calls from making two managers.
CameraManage *CameraManage::instance()
{
    static QMutex creation;
    static std::unique_ptr<CameraManage> holder;
    if (CameraManage *manager = singleton.load())
        return manager;
    QMutexLocker lock(&creation);
    if (!singleton.load()) {
        // The manager belongs to the thread of this first call, and its slots for the camera
        // thread's signals run there.
        holder.reset(new CameraManage(Dependencies()));
        singleton = holder.get();
    }
    return singleton.load();
}

CameraManage::CameraManage(Dependencies deps, QObject *parent) : QObject(parent), dependencies(std::move(deps))
{
    // These signals are emitted on the camera thread. The automatic connection sees the different
    // thread and queues them, so the slots run on the manager's thread and need no lock against
    // each other.
    connect(this, &CameraManage::deviceArrival, this, &CameraManage::onDeviceArrival);
    connect(this, &CameraManage::deviceMoveComplete, this, &CameraManage::onDeviceMoveComplete);
    connect(this, &CameraManage::privateInited, this, &CameraManage::onCameraInited);
}

CameraManage::~CameraManage() { shutdown(); }

void CameraManage::Inited()
{
    // A running manager ignores a second call; after shutdown has reset threadHandle, a new start
    // is possible.
    if (threadHandle)
        return;
    // The test-pattern setting: cameras for machines without one.
    if (OBSApp *app = GetApp()) {
        if (config_t *config = app->GetGlobalConfig()) {
            const int count = int(config_get_int(config, "Video", "TestPatternCameras"));
            if (count > 0 && DirectShow::TestPatternPaths().empty())
                DirectShow::EnableTestPatternDevices(count);
        }
        // Only the process-wide manager registers the step: a separate one could be destroyed
        // earlier and leave a dangling pointer in it.
        if (this == singleton.load())
            app->AddShutdownStep([this] { shutdown(); });
    }
    // The flag set here lets shutdown disconnect only what was really connected.
    if (obs_initialized()) {
        signal_handler_connect(obs_get_signal_handler(), CameraProcessEventSignal, &CameraManage::OnProcessEventSignal, this);
        signalConnected = true;
    }
    threadHandle = new QThread(this);
    // Made without a parent, because Qt refuses to move an object with a parent to another thread.
    auto *threadWorker = new CameraThreadWorker(this);
    threadWorker->moveToThread(threadHandle);
    // The deferred deletion is carried out as the thread finishes, so the worker goes together
    // with its timer and monitor.
    connect(threadHandle, &QThread::finished, threadWorker, &QObject::deleteLater);
    worker = threadWorker;
    threadHandle->start();
    if (!threadHandle->isRunning() && threadHandle->isFinished()) {
        qCWarning(lcEngine) << "CreateThread  Failed in CameraManage!";
        return;
    }
    // Posted ahead of the notices below, so the first scan comes before the requests that were
    // already waiting.
    QMetaObject::invokeMethod(threadWorker, [threadWorker] { threadWorker->start(); }, Qt::QueuedConnection);
    // Requests made before the thread existed are served now.
    for (int i = queuedActions(); i > 0; --i)
        postActionNotice();
}

// The order matters: first the delayed open, which could add a request, then the signal, then the
// thread, and the sources last, when the camera thread can no longer use them. A repeated call
// finds nothing left to stop, so the destructor may follow an earlier shutdown.
void CameraManage::shutdown()
{
    if (delayedDefaultOpen)
        delayedDefaultOpen->stop();
    // Notices already posted then meet an empty queue and do nothing, which keeps the join below
    // short.
    clearActions();
    if (signalConnected && obs_initialized()) {
        // Waits for a signal in progress, so no capture thread reaches the worker after this.
        signal_handler_disconnect(obs_get_signal_handler(), CameraProcessEventSignal, &CameraManage::OnProcessEventSignal,
                                  this);
    }
    signalConnected = false;
    if (threadHandle) {
        // quit() lets the call in progress return, and wait() blocks until the thread has ended,
        // so an action is not cut off halfway.
        threadHandle->quit();
        threadHandle->wait();
        delete threadHandle;
        threadHandle = nullptr;
        worker = nullptr;
    }
    clearActions();   // what the thread left
    QMutexLocker lock(&dataMutex);
    if (obs_initialized()) {
        sources.clear();   // the process ends: the sources go before libobs does
    } else if (!sources.isEmpty()) {
        // libobs is gone and destroyed them with itself; a release now would touch freed memory.
        static auto *forgotten = new QList<QMap<QString, OBSSource>>;
        // The list comes from new and is never deleted, so the destructors that would release
        // these handles do not run.
        forgotten->append(std::move(sources));
        sources.clear();
    }
}

QObject *CameraManage::cameraThreadContext() const { return worker; }

void CameraManage::onCameraInited()
{
    // Set before the signal, so a slot of cameraInited already reads isInited() as true.
    inited = true;
    emit cameraInited();
}

// ---- ids ---------------------------------------------------------------------------------------------

QString CameraManage::encodeIdPart(const QString &part)
{
    return QString::fromStdString(DirectShow::EncodeIdPart(part.toStdString()));
}

QString CameraManage::decodeIdPart(const QString &part)
{
    return QString::fromStdString(DirectShow::DecodeIdPart(part.toStdString()));
}

QString CameraManage::encodeDeviceId(const VideoDevice &device)
{
    return QString::fromStdString(DirectShow::EncodeDeviceId(device.name, device.path));
}

// Both outputs are written only on success; on a failed decode the caller's strings keep their
// values.
bool CameraManage::decodeDeviceId(const QString &text, QString &name, QString &path)
{
    std::string n, p;
    if (!DirectShow::DecodeDeviceId(text.toStdString(), n, p))
        return false;
    name = QString::fromStdString(n);
    path = QString::fromStdString(p);
    return true;
}

QString CameraManage::deviceId(const VideoDevice &device) { return encodeDeviceId(device); }

// The name is read out of the id itself, so it is still found for a camera that has left the list.
// An id that does not decode gives an empty name.
QString CameraManage::cameraName(const QString &id)
{
    QString name, path;
    return decodeDeviceId(id, name, path) ? name : QString();
}

// Hands out a copy made under the lock, so the look-ups below can loop over it while the camera
// thread appends.
QList<VideoDevice> CameraManage::videoDevices() const
{
    QMutexLocker lock(&dataMutex);
    return devices;
}

QStringList CameraManage::cameraIdList() const
{
    QStringList ids;
    for (const VideoDevice &device : videoDevices())
        ids << encodeDeviceId(device);
    return ids;
}

QStringList CameraManage::cameraNameList() const
{
    QStringList names;
    for (const VideoDevice &device : videoDevices())
        names << QString::fromStdString(device.name);
    return names;
}

// An id that is not listed gives a default VideoDevice, which callers get without any error.
VideoDevice CameraManage::videoDevice(const QString &id) const
{
    for (const VideoDevice &device : videoDevices())
        if (encodeDeviceId(device) == id)
            return device;
    return VideoDevice();
}

QList<VideoDevice> CameraManage::videoDevicesByName(const QString &name) const
{
    QList<VideoDevice> found;
    for (const VideoDevice &device : videoDevices())
        if (QString::fromStdString(device.name) == name)
            found << device;
    return found;
}

QStringList CameraManage::cameraIdsByName(const QString &name) const
{
    QStringList ids;
    for (const VideoDevice &device : videoDevicesByName(name))
        ids << encodeDeviceId(device);
    return ids;
}

// Sizes are compared by pixel count, and the next larger one wins. For 700x500 (350000) and a list
// of 640x480, 800x600 and 1280x720, the differences are -42800, 130000 and 571600, so the answer
// is "800x600".
QString CameraManage::closedResolutionStr(int x, int y, const VideoDevice &device)
{
    qCWarning(lcEngine) << "GetCloseResolutionStr" << "intput x*y" << x << "*" << y;
    // Widened before multiplying, so the product is not computed in int.
    const long long target = (long long)x * y;
    long long best = 2147483647;
    VideoInfo result, largest;
    for (const VideoInfo &cap : device.caps) {
        // A capability whose maximum exceeds both its own minimum and the request in each
        // dimension ends the search with the requested size, replacing a best from an earlier
        // entry.
        if (cap.maxCX > cap.minCX && cap.maxCY > cap.minCY && cap.maxCX > x && cap.maxCY > y) {
            qCWarning(lcEngine) << "GetCloseResolutionStr" << "minCX * minCY" << cap.maxCX << "*" << cap.maxCY;
            result = VideoInfo();
            result.minCX = x;
            result.minCY = y;
            break;
        }
        const long long d = (long long)cap.minCX * cap.minCY - target;
        if (d >= 1 && d < best) {
            best = d;
            result = cap;
        }
        if ((long long)largest.minCX * largest.minCY < (long long)cap.minCX * cap.minCY)
            largest = cap;
    }
    // Still zero when no listed size has more pixels than the request: 1920x1080 on the list above
    // falls back to "1280x720". Without any usable size the text is empty, and executeAction skips
    // such a request.
    if (result.minCX == 0 || result.minCY == 0) {
        if (largest.minCX == 0 || largest.minCY == 0)
            return QString();
        result = largest;
    }
    qCDebug(lcEngine) << "close Resolution :" << result.minCX << "*" << result.minCY;
    return QString("%1x%2").arg(result.minCX).arg(result.minCY);
}

VideoInfo CameraManage::defaultCapability(const VideoDevice &device)
{
    if (device.caps.empty())
        return VideoInfo();
    VideoInfo chosen = device.caps.front();
    // A later entry wins only if both sides are smaller: after 640x480, 320x240 replaces it but
    // 320x480 does not. Equal sizes keep the earlier entry.
    for (const VideoInfo &cap : device.caps)
        if (cap.minCX < chosen.minCX && cap.minCY < chosen.minCY)
            chosen = cap;
    return chosen;
}

// ---- sources -----------------------------------------------------------------------------------------

OBSSource CameraManage::cameraSource(const QString &id) const
{
    QMutexLocker lock(&dataMutex);
    // Null for an unknown id. The returned OBSSource holds a reference of its own, so it stays
    // usable after the lock is gone.
    return sources.value(id);
}

QMap<QString, OBSSource> CameraManage::cameraSourceMap() const
{
    QMutexLocker lock(&dataMutex);
    return sources;
}

// The caller must hold dataMutex. It is not recursive, so using cameraIdOfSource under the lock
// would deadlock.
QString CameraManage::cameraIdOfSourceLocked(const OBSSource &source) const
{
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        if (it.value() == source)
            return it.key();
    return QString();
}

QString CameraManage::cameraIdOfSource(const OBSSource &source) const
{
    if (!source)
        return QString();
    QMutexLocker lock(&dataMutex);
    return cameraIdOfSourceLocked(source);
}

QString CameraManage::cameraNameOfSource(const OBSSource &source) const { return cameraName(cameraIdOfSource(source)); }

VideoDevice CameraManage::videoDeviceOfSource(const OBSSource &source) const
{
    return videoDevice(cameraIdOfSource(source));
}

QList<OBSSource> CameraManage::availableCameraSources() const
{
    QList<OBSSource> list;
    // An unplugged camera keeps its place in the map, so the flag decides. The result follows the
    // order of the ids, as QMap iterates by key.
    for (const OBSSource &source : cameraSourceMap())
        if (!property_bool_get(Prop(source, "DeviceLosted").handle))
            list << source;
    return list;
}

QList<OBSSource> CameraManage::cameraSourcesByName(const QString &name) const
{
    QList<OBSSource> list;
    for (const QString &id : cameraIdsByName(name))
        if (OBSSource source = cameraSource(id))
            list << source;
    return list;
}

bool CameraManage::isOpened(const QString &id) const
{
    const OBSSource source = cameraSource(id);
    return source && property_bool_get(Prop(source, "Opened").handle);
}

// onDeviceMoveComplete records this state when the camera goes, and onDeviceArrival reads it when
// the camera returns.
bool CameraManage::isLastOpened(const QString &id) const
{
    const OBSSource source = cameraSource(id);
    return source && property_bool_get(Prop(source, "LastOpened").handle);
}

// -1 means no source; otherwise it is the property that executeAction sets to 1 on open and 0 on
// close.
int CameraManage::activateState(const QString &id) const
{
    const OBSSource source = cameraSource(id);
    return source ? int(property_int_get(Prop(source, "Activate").handle)) : -1;
}

OBSSource CameraManage::addCameraSource(const QString &id)
{
    const VideoDevice device = videoDevice(id);
    const VideoInfo cap = defaultCapability(device);
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "video_device_id", id.toUtf8().constData());
    obs_data_set_int(settings, "cx", cap.minCX);
    obs_data_set_int(settings, "cy", cap.minCY);
    obs_data_set_int(settings, "frameInterval", cap.minInterval);
    obs_data_set_int(settings, "format", cap.format);
    obs_data_set_string(settings, "resolution", "320x240");
    obs_data_set_int(settings, "buffering", 2);
    obs_data_set_string(settings, "color_space", "601");
    obs_data_set_string(settings, "color_range", "full");
    // An unregistered type leaves created null and so takes the same path as a failed creation.
    obs_source_t *created = obs_source_type_exists("tq_dshow")
                                ? obs_source_create("tq_dshow", cameraName(id).toUtf8().constData(), settings, nullptr)
                                : nullptr;
    obs_data_release(settings);
    OBSSource source = created;
    // OBSSource has added its own reference, so the one from obs_source_create is given back here.
    obs_source_release(created);
    if (!source) {
        qCWarning(lcEngine) << "CameraManage AddCameraSource fail!";
        return source;
    }
    // Locked for the insert alone, so other look-ups do not wait while the source is being
    // created.
    QMutexLocker lock(&dataMutex);
    sources.insert(id, source);
    return source;
}

// ---- default camera ----------------------------------------------------------------------------------

SceneItem *CameraManage::defaultCameraItem() const
{
    // Looked up anew on each call, because the current scene can change; null without a scene or
    // without the item.
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    return scene ? scene->FindItem(QStringLiteral("defaultCamera")) : nullptr;
}

OBSSource CameraManage::defaultCameraSource() const
{
    SceneItem *item = defaultCameraItem();
    return item ? item->GetSource() : OBSSource();
}

QString CameraManage::defaultCameraId() const
{
    SceneItem *item = defaultCameraItem();
    return item ? cameraIdOfSource(item->GetSource()) : QString();
}

QString CameraManage::defaultCameraName() const { return cameraName(defaultCameraId()); }

int CameraManage::defaultCameraActivateState() const
{
    return defaultCameraItem() ? activateState(defaultCameraId()) : -1;
}

void CameraManage::setDefaultCameraVisible(bool visible)
{
    if (SceneItem *item = defaultCameraItem())
        item->SetVisible(visible);
}

bool CameraManage::isDefaultCameraVisible() const
{
    SceneItem *item = defaultCameraItem();
    return item && item->IsVisible();
}

void CameraManage::setDefaultCamera(const QString &id)
{
    rebindDefaultCamera(defaultCameraItem(), id);
    emit defaultCameraChanged();
}

void CameraManage::rebindDefaultCamera(SceneItem *item, const QString &id)
{
    const OBSSource source = cameraSource(id);
    if (!item || !source)
        return;
    // Binding the same source again is skipped, so an item that already shows the camera is not
    // disturbed.
    if (item->GetSource() != source) {
        item->UnbindSource();
        item->BindSource(source);
    }
}

// An item that holds a source keeps it; an empty one takes the first available camera in id order.
// The opening is only queued, so the item can turn visible before the camera thread has activated
// the source.
void CameraManage::openDefaultCamera()
{
    const QList<OBSSource> list = availableCameraSources();
    if (list.isEmpty())
        return;
    SceneItem *item = defaultCameraItem();
    if (!item)
        return;
    if (!item->GetSource()) {
        item->BindSource(list.first());
        emit defaultCameraChanged();
    }
    openCamera(cameraIdOfSource(item->GetSource()));
    item->SetVisible(true);
}

void CameraManage::openDefaultCameraLater(int delayMs)
{
    if (!delayedDefaultOpen) {
        delayedDefaultOpen = new QTimer(this);
        delayedDefaultOpen->setObjectName(QStringLiteral("delayedDefaultOpen"));
        delayedDefaultOpen->setSingleShot(true);
        connect(delayedDefaultOpen, &QTimer::timeout, this, &CameraManage::openDefaultCamera);
    }
    delayedDefaultOpen->start(delayMs);
}

// A close asked for after a delayed open is the later wish: the open must not come after it. Until
// the default item holds a camera, the delayed open would take any of them.
void CameraManage::cancelDelayedOpen(const QString &closedId)
{
    if (!delayedDefaultOpen || !delayedDefaultOpen->isActive())
        return;
    const QString defaultId = defaultCameraId();
    // Closing some other camera leaves the timer alone once the default item has a camera of its
    // own.
    if (defaultId.isEmpty() || defaultId == closedId)
        delayedDefaultOpen->stop();
}

void CameraManage::closeDefaultCamera()
{
    SceneItem *item = defaultCameraItem();
    if (!item)
        return;
    // With no source in the item the id is empty: nothing is queued, but closeCamera still stops a
    // pending delayed open.
    closeCamera(cameraIdOfSource(item->GetSource()));
    item->SetVisible(false);
}

void CameraManage::onStretchItemEvent(const SceneItem *item)
{
    if (!item)
        return;
    const OBSSource source = item->GetSource();
    const QString id = cameraIdOfSource(source);
    if (id.isEmpty())
        return;
    const vec2 size = item->GetSize();
    // The fractions of the item's size are cut off before the search for a fitting capture size.
    setResolution(id, closedResolutionStr(int(size.x), int(size.y), videoDeviceOfSource(source)));
}

// ---- hot plug (GUI thread) -----------------------------------------------------------------------------

void CameraManage::onDeviceArrival(QString id)
{
    // A new id gets a source and no open request. A returning camera finds its old source, so
    // scene items bound to it need no rebinding.
    const OBSSource source = cameraSource(id);
    if (!source) {
        addCameraSource(id);
        return;
    }
    property_bool_set(Prop(source, "DeviceLosted").handle, false);
    if (isLastOpened(id))
        openCamera(id);
}

void CameraManage::onDeviceMoveComplete(QString id)
{
    const OBSSource source = cameraSource(id);
    if (!source)
        return;
    property_bool_set(Prop(source, "DeviceLosted").handle, true);
    // Has to come before closeCamera: once the camera thread has served the close, Opened could
    // already be false and the camera would not be reopened on return.
    property_bool_set(Prop(source, "LastOpened").handle, isOpened(id));
    closeCamera(id);
    // Fetched before the lock, since videoDevice takes dataMutex itself. Removing the entry lets
    // the next scan treat the device as new and announce it again, while its source stays in the
    // map.
    const VideoDevice gone = videoDevice(id);
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < devices.size(); ++i) {
        if (SameDevice(devices[i], gone)) {
            devices.removeAt(i);
            break;
        }
    }
}

// ---- requests ------------------------------------------------------------------------------------------

void CameraManage::postActionNotice()
{
    // Without a worker nothing is posted; Inited later posts one notice for each waiting entry.
    if (auto *threadWorker = static_cast<CameraThreadWorker *>(worker))
        QMetaObject::invokeMethod(threadWorker, [threadWorker] { threadWorker->serveAction(); }, Qt::QueuedConnection);
}

void CameraManage::openCamera(const QString &id)
{
    if (const OBSSource source = cameraSource(id)) {
        // Pushed before the notice is posted, so the camera thread cannot look for the entry too
        // early. The action's reference keeps the source alive meanwhile.
        pushAction({source, Open, QString()});
        postActionNotice();
    }
}

void CameraManage::closeCamera(const QString &id)
{
    cancelDelayedOpen(id);
    if (const OBSSource source = cameraSource(id)) {
        pushAction({source, Close, QString()});
        postActionNotice();
    }
}

void CameraManage::setResolution(const QString &id, const QString &text)
{
    if (const OBSSource source = cameraSource(id)) {
        pushAction({source, Resolution, text});
        postActionNotice();
    }
}

void CameraManage::setFrameInterval(const QString &id, int interval)
{
    if (const OBSSource source = cameraSource(id)) {
        // An action carries its value as text; executeAction turns it back into a number.
        pushAction({source, FrameInterval, QString::number(interval)});
        postActionNotice();
    }
}

void CameraManage::pushAction(const Action &action)
{
    QMutexLocker lock(&mutex);
    // A newer request replaces the waiting one of the same source and type and moves to the end.
    // Open, Close, Open for one camera leaves Close, Open, so the last wish is carried out last.
    listActions.removeAll(action);
    listActions.append(action);
}

CameraManage::Action CameraManage::popAction()
{
    QMutexLocker lock(&mutex);
    // Expected after a merge in pushAction or after clearActions, as both leave more notices than
    // entries. The default Action has type -1, which executeAction passes over.
    if (listActions.isEmpty()) {
        qCWarning(lcEngine) << "CameraManage::popAction() listActions size 0!";
        return Action();
    }
    return listActions.takeFirst();
}

void CameraManage::clearActions()
{
    QList<Action> dropped;
    {
        QMutexLocker lock(&mutex);
        dropped.swap(listActions);
    }
    // The held sources are released outside the lock.
}

void CameraManage::removeAction(const Action &action)
{
    QMutexLocker lock(&mutex);
    listActions.removeAll(action);
}

int CameraManage::queuedActions() const
{
    QMutexLocker lock(&mutex);
    return listActions.size();
}

// ---- the camera thread ---------------------------------------------------------------------------------

void CameraManage::rescanDevices()
{
    // A scan only adds devices; removal is left to the monitor's notices. A failed listing
    // therefore changes nothing.
    std::vector<VideoDevice> found;
    const bool listed = dependencies.listDevices ? dependencies.listDevices(found) : DirectShow::ListVideoDevices(found);
    if (!listed)
        return;
    for (const VideoDevice &device : found) {
        {
            QMutexLocker lock(&dataMutex);
            bool known = false;
            for (const VideoDevice &listedDevice : devices)
                known = known || SameDevice(listedDevice, device);
            if (known)
                continue;
            // Listed before the signal goes out, because addCameraSource looks the device up by
            // its id.
            devices.append(device);
        }
        emit deviceArrival(encodeDeviceId(device));
    }
}

// Turns the path of a notice into an id; a path that is not listed is ignored. The entry stays in
// the list here, as onDeviceMoveComplete still looks it up.
void CameraManage::deviceRemovedNotice(const QString &path)
{
    const QString normal = NormalPath(path);
    QString id;
    {
        QMutexLocker lock(&dataMutex);
        for (const VideoDevice &device : devices) {
            if (NormalPath(QString::fromStdString(device.path)) == normal) {
                id = encodeDeviceId(device);
                break;
            }
        }
    }
    if (!id.isEmpty())
        emit deviceMoveComplete(id);
}

void CameraManage::executeAction(const Action &action)
{
    // Empty for a source outside the map; the two setting requests then stop, while Open and Close
    // go on.
    const QString id = cameraIdOfSource(action.source);
    switch (action.type) {
    case Open: {
        property_int_set(Prop(action.source, "Activate").handle, 1);
        // Read back because setting the property does not prove that the camera started; the
        // signal is sent only if the value held.
        if (property_int_get(Prop(action.source, "Activate").handle) == 1)
            emit cameraOpened(id);
        qCWarning(lcEngine) << "open camera: !" << cameraName(id);
        break;
    }
    case Close:
        property_int_set(Prop(action.source, "Activate").handle, 0);
        emit cameraClosed(id);
        break;
    case Resolution: {
        if (id.isEmpty() || action.value.isEmpty())
            break;
        // Raised before the change and lowered after it, even when the size already matches and
        // nothing is written.
        Prop batch(action.source, "BatchUpdate");
        property_bool_set(batch.handle, true);
        Prop resolution(action.source, "Resolution");
        if (QString::fromStdString(property_str_get(resolution.handle)) != action.value)
            property_str_set(resolution.handle, action.value.toUtf8().constData());
        property_bool_set(batch.handle, false);
        break;
    }
    case FrameInterval: {
        if (id.isEmpty() || action.value.isEmpty())
            break;
        // Text that is not a number becomes 0.
        const long long value = action.value.toLongLong();
        Prop interval(action.source, "FrameInterval");
        if (property_int_get(interval.handle) != value)
            property_int_set(interval.handle, value);
        // Read back to notice a source that did not take the interval; the result is only logged.
        if (property_int_get(interval.handle) != value)
            qCWarning(lcEngine) << "OnComboBoxFPSChanged FPS changed false!";
        break;
    }
    default:
        break;
    }
}

void CameraManage::processEvent(const OBSSource &source)
{
    {
        // Only sources of this manager: the request names its source, and nothing else runs here.
        QMutexLocker lock(&dataMutex);
        if (cameraIdOfSourceLocked(source).isEmpty())
            return;
    }
    // Called after the lock's block has ended, so look-ups from the GUI thread do not wait for the
    // source's processing.
    property_func_process(Prop(source, "ProcessEvent").handle);
}

// Does no processing on the signalling thread: it only secures the source and passes it to the
// camera thread.
void CameraManage::OnProcessEventSignal(void *param, calldata_t *cd)
{
    auto *manager = static_cast<CameraManage *>(param);
    auto *raw = static_cast<obs_source_t *>(calldata_ptr(cd, "source"));
    obs_source_t *ref = raw ? obs_source_get_ref(raw) : nullptr;   // null once the source is going away
    if (!ref)
        return;
    // Copied into the posted call, this reference keeps the source alive until processEvent has
    // run.
    OBSSource held = ref;
    obs_source_release(ref);
    if (QObject *threadWorker = manager->worker)
        QMetaObject::invokeMethod(threadWorker, [manager, held] { manager->processEvent(held); }, Qt::QueuedConnection);
}
