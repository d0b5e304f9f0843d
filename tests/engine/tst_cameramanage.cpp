// The camera manager: ids, the resolution and capability choices, the arrival settle logic, and its
// camera thread with libobs, "tq_dshow" sources over a fake V4L2 backend and a fake device monitor:
// the action queue, arrivals, removals and returns, the default camera and shutdown.
#include "fakevideobackend.h"

#include <mediatest.h>
#include <queuedspy.h>

#include <engine/camera/arrivalsettle.h>
#include <engine/camera/cameramanage.h>
#include <obs-ext/obs-ext.h>
#include <platform/capture/devicelisting.h>
#include <platform/videodevicemonitor.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <atomic>

using DirectShow::VideoDevice;
using DirectShow::VideoInfo;

Q_DECLARE_METATYPE(DirectShow::VideoInfo)

namespace {

VideoInfo Cap(int minCX, int minCY, int maxCX, int maxCY, int format = 301, long long interval = 333333)
{
    VideoInfo info;
    info.minCX = minCX;
    info.minCY = minCY;
    info.maxCX = maxCX;
    info.maxCY = maxCY;
    info.granularityCX = info.granularityCY = 1;
    info.minInterval = interval;
    info.maxInterval = interval * 2;
    info.format = format;
    return info;
}

class FakeMonitor : public VideoDeviceMonitor {
public:
    bool start() override
    {
        started = true;
        return true;
    }
    bool started = false;
};

fakev4l2::Device FakeCamera(const std::string &card, const std::string &path)
{
    fakev4l2::Device device;
    device.card = card;
    device.path = path;
    fakev4l2::Format format;
    format.pixelFormat = V4L2_PIX_FMT_YUYV;
    fakev4l2::FrameSize big, small;
    big.width = 1280, big.height = 720, big.intervals = {{1, 30}};
    small.width = 640, small.height = 480, small.intervals = {{1, 30}, {1, 15}};
    format.sizes = {big, small};
    device.formats = {format};
    return device;
}

} // namespace

class TestCameraManage : public QObject {
    Q_OBJECT

    std::shared_ptr<fakev4l2::Backend> backend;
    std::unique_ptr<CameraManage> manager;
    QPointer<FakeMonitor> monitor;
    std::atomic<int> scans{0};
    QElapsedTimer sinceStart;
    std::atomic<qint64> lastScanMs{0};
    std::atomic<qint64> monitorStartedBeforeScanMs{-1};

    // A manager over the fake backend, started and initialised.
    void startManager(int settleMs = 500)
    {
        CameraManage::Dependencies deps;
        deps.settleMs = settleMs;
        deps.makeMonitor = [this]() -> std::unique_ptr<VideoDeviceMonitor> {
            auto made = std::make_unique<FakeMonitor>();
            monitor = made.get();
            return made;
        };
        deps.listDevices = [this](std::vector<VideoDevice> &found) {
            if (monitor && monitor->started && monitorStartedBeforeScanMs < 0)
                monitorStartedBeforeScanMs = sinceStart.elapsed();
            ++scans;
            lastScanMs = sinceStart.elapsed();
            return DirectShow::ListVideoDevices(*backend, found);
        };
        manager = std::make_unique<CameraManage>(deps);
        QSignalSpy inited(manager.get(), &CameraManage::cameraInited);
        manager->Inited();
        QVERIFY(inited.wait(10000));
        QVERIFY(manager->isInited());
    }

    // Holds the camera thread until the returned semaphore is released; null when the thread did
    // not come. Shared, so the thread may still be leaving it when the test is done with it.
    std::shared_ptr<QSemaphore> holdCameraThread()
    {
        auto release = std::make_shared<QSemaphore>();
        auto held = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            manager->cameraThreadContext(), [release, held] { held->release(); release->tryAcquire(1, 20000); },
            Qt::QueuedConnection);
        return held->tryAcquire(1, 10000) ? release : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(mediatest::Start(640, 360, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
        sinceStart.start();
    }
    void cleanupTestCase() { mediatest::Stop(); }
    void init()
    {
        backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{
            FakeCamera("Cam B", "/dev/v4l/by-id/usb-B-video-index0"), FakeCamera("Cam A", "/dev/v4l/by-id/usb-A-video-index0")});
        DirectShow::SetVideoBackend(backend);
        scans = 0;
        monitorStartedBeforeScanMs = -1;
    }
    void cleanup()
    {
        if (manager)
            manager->shutdown();
        manager.reset();
        SceneManage::Instance()->Clear();
        DirectShow::SetVideoBackend(nullptr);
    }

    // ---- plain logic ----

    void idEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("colon and number sign") << "Cam:A#1" << "p" << "Cam#3AA#221:p";
        QTest::newRow("escape text in the name") << "#3A" << "/dev/video0" << "#223A:/dev/video0";
        QTest::newRow("colons in the path") << "Cam" << "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0"
                                            << "Cam:/dev/v4l/by-path/pci-0000#3A00#3A14.0-usb-0#3A1#3A1.0-video-index0";
        QTest::newRow("empty name") << "" << "p" << ":p";
    }
    void idEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, id);
        VideoDevice device;
        device.name = name.toStdString();
        device.path = path.toStdString();
        QCOMPARE(CameraManage::encodeDeviceId(device), id);
        QCOMPARE(CameraManage::deviceId(device), id);
        QString decodedName, decodedPath;
        QVERIFY(CameraManage::decodeDeviceId(id, decodedName, decodedPath));
        QCOMPARE(decodedName, name);
        QCOMPARE(decodedPath, path);
        QCOMPARE(CameraManage::cameraName(id), name);
    }
    void idDecodingFails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("no colon") << "Cam#3AA";
    }
    void idDecodingFails()
    {
        QFETCH(QString, text);
        QString name, path;
        QVERIFY(!CameraManage::decodeDeviceId(text, name, path));
        QCOMPARE(CameraManage::cameraName(text), QString());
    }

    void closedResolution_data()
    {
        QTest::addColumn<QVector<VideoInfo>>("caps");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("expected");
        const QVector<VideoInfo> three{Cap(320, 240, 320, 240), Cap(640, 480, 640, 480), Cap(1280, 720, 1280, 720)};
        QTest::newRow("equal area is not taken") << three << 640 << 480 << "1280x720";
        QTest::newRow("nothing larger: the largest") << QVector<VideoInfo>{Cap(320, 240, 320, 240)} << 640 << 480 << "320x240";
        QTest::newRow("no capabilities") << QVector<VideoInfo>{} << 640 << 480 << "";
        QTest::newRow("inside a range: the request")
            << QVector<VideoInfo>{Cap(160, 120, 1920, 1080)} << 800 << 600 << "800x600";
        QTest::newRow("range reaching exactly: its minimum")
            << QVector<VideoInfo>{Cap(160, 120, 1920, 1080)} << 1920 << 1080 << "160x120";
        QTest::newRow("smallest larger, earlier wins a tie")
            << QVector<VideoInfo>{Cap(1280, 720, 1280, 720, 400), Cap(960, 540, 960, 540), Cap(960, 540, 960, 540, 200)}
            << 320 << 240 << "960x540";
    }
    void closedResolution()
    {
        QFETCH(QVector<VideoInfo>, caps);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, expected);
        VideoDevice device;
        device.caps.assign(caps.begin(), caps.end());
        QCOMPARE(CameraManage::closedResolutionStr(x, y, device), expected);
    }

    void defaultCapability_data()
    {
        QTest::addColumn<QVector<VideoInfo>>("caps");
        QTest::addColumn<int>("index");   // -1: the zero record
        QTest::newRow("none: zero record") << QVector<VideoInfo>{} << -1;
        QTest::newRow("strictly smaller in both wins")
            << QVector<VideoInfo>{Cap(1280, 720, 1280, 720), Cap(640, 480, 640, 480)} << 1;
        QTest::newRow("smaller in one only keeps the first")
            << QVector<VideoInfo>{Cap(640, 480, 640, 480), Cap(320, 480, 320, 480)} << 0;
        QTest::newRow("equal keeps the first")
            << QVector<VideoInfo>{Cap(640, 480, 640, 480, 301), Cap(640, 480, 640, 480, 400)} << 0;
    }
    void defaultCapability()
    {
        QFETCH(QVector<VideoInfo>, caps);
        QFETCH(int, index);
        VideoDevice device;
        device.caps.assign(caps.begin(), caps.end());
        const VideoInfo chosen = CameraManage::defaultCapability(device);
        QVERIFY(chosen == (index < 0 ? VideoInfo() : caps[index]));
    }

    void arrivalSettle_data()
    {
        QTest::addColumn<QList<int>>("arrivals");   // ms on the clock
        QTest::addColumn<QList<int>>("scans");
        QTest::newRow("three arrivals 200 ms apart: one scan 500 ms after the last") << QList<int>{0, 200, 400}
                                                                                     << QList<int>{900};
        QTest::newRow("two bursts") << QList<int>{0, 100, 2000} << QList<int>{600, 2500};
        QTest::newRow("one arrival") << QList<int>{50} << QList<int>{550};
    }
    void arrivalSettle()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(QList<int>, scans);
        // The worker's use: an arrival (re)arms a timer; a timer that fires early is re-armed.
        ArrivalSettle settle(500);
        QList<int> got;
        qint64 timerAt = -1;
        int next = 0;
        for (qint64 now = 0; now <= 5000; ++now) {
            if (next < arrivals.size() && arrivals[next] == now) {
                timerAt = now + settle.arrival(now);
                ++next;
            }
            if (timerAt == now) {
                int wait = -1;
                timerAt = -1;
                if (settle.fire(now, wait))
                    got << int(now);
                else if (wait > 0)
                    timerAt = now + wait;
            }
        }
        QCOMPARE(got, scans);
        // A timer that fires before the time (it was armed for an earlier arrival) waits the rest.
        ArrivalSettle early(500);
        early.arrival(0);
        early.arrival(300);
        int wait = 0;
        QVERIFY(!early.fire(500, wait));
        QCOMPARE(wait, 300);
        QVERIFY(early.fire(800, wait));
        QVERIFY(!early.pending());
    }

    // ---- with the camera thread ----

    void firstScanGivesOneSourceEach()
    {
        startManager();
        QCOMPARE(manager->cameraIdList(), (QStringList{"Cam B:/dev/v4l/by-id/usb-B-video-index0",
                                                       "Cam A:/dev/v4l/by-id/usb-A-video-index0"}));
        QVERIFY(monitorStartedBeforeScanMs >= 0);   // listening began before the first scan
        const QMap<QString, OBSSource> map = manager->cameraSourceMap();
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.firstKey(), QString("Cam A:/dev/v4l/by-id/usb-A-video-index0"));   // ids sort
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QCOMPARE(QString(obs_source_get_id(it.value())), QString("tq_dshow"));
            obs_data_t *settings = obs_source_get_settings(it.value());
            QCOMPARE(QString(obs_data_get_string(settings, "video_device_id")), it.key());
            QCOMPARE(obs_data_get_int(settings, "cx"), 640ll);   // the smaller capability
            QCOMPARE(obs_data_get_int(settings, "cy"), 480ll);
            QCOMPARE(obs_data_get_int(settings, "frameInterval"), 333333ll);
            QCOMPARE(obs_data_get_int(settings, "format"), 301ll);
            QCOMPARE(QString(obs_data_get_string(settings, "resolution")), QString("320x240"));
            QCOMPARE(obs_data_get_int(settings, "buffering"), 2ll);
            QCOMPARE(QString(obs_data_get_string(settings, "color_space")), QString("601"));
            QCOMPARE(QString(obs_data_get_string(settings, "color_range")), QString("full"));
            obs_data_release(settings);
            QCOMPARE(manager->activateState(it.key()), 0);
            QVERIFY(!manager->isOpened(it.key()));
        }
        QCOMPARE(manager->cameraName(map.firstKey()), QString("Cam A"));
        QCOMPARE(manager->activateState("nobody:x"), -1);
    }

    void actionQueue()
    {
        startManager();
        const QString id = manager->cameraIdList().first();
        QStringList events;
        QObject context;   // drops reports still queued when the test ends
        connect(manager.get(), &CameraManage::cameraOpened, &context, [&events](QString i) { events << "opened " + i; });
        connect(manager.get(), &CameraManage::cameraClosed, &context, [&events](QString i) { events << "closed " + i; });
        auto release = holdCameraThread();
        QVERIFY(release);
        manager->openCamera(id);
        manager->closeCamera(id);
        manager->openCamera(id);
        QCOMPARE(manager->queuedActions(), 2);   // the first open was replaced
        manager->openCamera("unknown:id");        // no source: nothing queued
        QCOMPARE(manager->queuedActions(), 2);
        QTest::ignoreMessage(QtWarningMsg, "CameraManage::popAction() listActions size 0!");
        release->release();
        QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"closed " + id, "opened " + id}), 10000);
        QTRY_COMPARE(manager->queuedActions(), 0);
        QTRY_VERIFY(manager->isOpened(id));
        QCOMPARE(manager->activateState(id), 1);

        // Two resolution requests faster than served: only the second runs.
        release = holdCameraThread();
        QVERIFY(release);
        manager->setResolution(id, "640x480 ");
        manager->setResolution(id, "1280x720 (16 : 9)");
        QCOMPARE(manager->queuedActions(), 1);
        QTest::ignoreMessage(QtWarningMsg, "CameraManage::popAction() listActions size 0!");
        release->release();
        const OBSSource source = manager->cameraSource(id);
        auto resolution = [&source] {
            obs_runtime_property_t *p = obs_source_get_property(source, "Resolution");
            const QString text = QString::fromStdString(property_str_get(p));
            property_destroy(p);
            return text;
        };
        QTRY_COMPARE_WITH_TIMEOUT(resolution(), QString("1280x720"), 10000);

        // An empty resolution changes nothing.
        manager->setResolution(id, QString());
        auto served = holdCameraThread();   // comes after the request was served
        QVERIFY(served);
        served->release();
        QCOMPARE(resolution(), QString("1280x720"));

        // 15 fps: the capability nearest to it, by the summed distances, is 640x480 at 15.
        manager->setFrameInterval(id, 666666);
        auto interval = [&source] {
            obs_runtime_property_t *p = obs_source_get_property(source, "FrameInterval");
            const long long value = property_int_get(p);
            property_destroy(p);
            return value;
        };
        QTRY_COMPARE_WITH_TIMEOUT(interval(), 666666ll, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(resolution(), QString("640x480"), 10000);

        // 5 fps is beyond every capability: the camera keeps another rate, and that is logged.
        QTest::ignoreMessage(QtWarningMsg, "OnComboBoxFPSChanged FPS changed false!");
        manager->setFrameInterval(id, 2000000);
        served = holdCameraThread();
        QVERIFY(served);
        served->release();
        QCOMPARE(interval(), 333333ll);
        manager->closeCamera(id);
        QTRY_VERIFY(!manager->isOpened(id));
    }

    void arrivalsSettleIntoOneScan()
    {
        startManager();
        QCOMPARE(int(scans), 1);
        QElapsedTimer clock;
        clock.start();
        qint64 lastArrival = 0;
        for (int i = 0; i < 3; ++i) {
            if (i)
                QTRY_VERIFY(clock.elapsed() >= 200 * i);   // 200 ms apart
            lastArrival = sinceStart.elapsed();
            QMetaObject::invokeMethod(monitor, [m = monitor] { emit m->deviceArrived(); }, Qt::QueuedConnection);
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(scans), 2, 10000);
        QVERIFY2(lastScanMs - lastArrival >= 450, qPrintable(QString::number(lastScanMs - lastArrival)));
        // And no second scan follows.
        const qint64 scanAt = sinceStart.elapsed();
        QTRY_VERIFY(sinceStart.elapsed() - scanAt > 800);
        QCOMPARE(int(scans), 2);
    }

    // Unplugged while open: reopened on return. Unplugged while closed: stays closed. The sources stay.
    void hotPlug()
    {
        startManager(50);
        const QString a = "Cam A:/dev/v4l/by-id/usb-A-video-index0";
        const QString b = "Cam B:/dev/v4l/by-id/usb-B-video-index0";
        const OBSSource sourceA = manager->cameraSource(a);
        const OBSSource sourceB = manager->cameraSource(b);
        manager->openCamera(a);
        QTRY_VERIFY(manager->isOpened(a));
        // The camera thread emits these.
        testsupport::QueuedSpy removed(manager.get(), &CameraManage::deviceMoveComplete);
        testsupport::QueuedSpy arrived(manager.get(), &CameraManage::deviceArrival);
        testsupport::QueuedSpy opened(manager.get(), &CameraManage::cameraOpened);

        for (const char *path : {"/dev/v4l/by-id/usb-A-video-index0", "/dev/v4l/by-id/usb-B-video-index0"})
            *backend->find(path)->present = false;
        // Notices in another case still match; an unlisted path does nothing.
        QMetaObject::invokeMethod(monitor, [m = monitor] {
            emit m->deviceRemoved("/DEV/V4L/BY-ID/USB-A-VIDEO-INDEX0");
            emit m->deviceRemoved("/dev/v4l/by-id/usb-B-video-index0");
            emit m->deviceRemoved("/dev/video9");
        }, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, 10000);
        QTRY_VERIFY(manager->videoDevices().isEmpty());
        QTRY_VERIFY(!manager->isOpened(a));
        QVERIFY(manager->isLastOpened(a));
        QVERIFY(!manager->isLastOpened(b));
        QVERIFY(manager->availableCameraSources().isEmpty());

        for (const char *path : {"/dev/v4l/by-id/usb-A-video-index0", "/dev/v4l/by-id/usb-B-video-index0"})
            *backend->find(path)->present = true;
        QMetaObject::invokeMethod(monitor, [m = monitor] { emit m->deviceArrived(); }, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
        QCOMPARE(opened.at(0).at(0).toString(), a);
        QTRY_VERIFY(manager->isOpened(a));
        QVERIFY(!manager->isOpened(b));
        QCOMPARE(manager->cameraSource(a), sourceA);   // never destroyed or replaced
        QCOMPARE(manager->cameraSource(b), sourceB);
        QCOMPARE(manager->cameraSourceMap().size(), 2);
        QCOMPARE(manager->availableCameraSources().size(), 2);
        manager->closeCamera(a);
        QTRY_VERIFY(!manager->isOpened(a));
    }

    void defaultCamera()
    {
        startManager();
        SceneBase *scene = SceneManage::Instance()->CreateScene("camera scene", "camera scene");
        SceneManage::Instance()->SetCurrentScene(scene);
        SceneItem *item = scene->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"));
        item->SetVisible(false);
        QSignalSpy changed(manager.get(), &CameraManage::defaultCameraChanged);
        testsupport::QueuedSpy opened(manager.get(), &CameraManage::cameraOpened);   // from the camera thread
        manager->setDefaultCamera("no such camera");
        QCOMPARE(changed.count(), 1);   // emitted all the same
        QVERIFY(!item->GetSource());

        manager->openDefaultCamera();   // binds the camera whose id sorts first
        QCOMPARE(changed.count(), 2);
        QCOMPARE(manager->defaultCameraId(), QString("Cam A:/dev/v4l/by-id/usb-A-video-index0"));
        QCOMPARE(manager->defaultCameraName(), QString("Cam A"));
        QVERIFY(item->IsVisible());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
        QCOMPARE(manager->defaultCameraActivateState(), 1);

        manager->setDefaultCamera("Cam B:/dev/v4l/by-id/usb-B-video-index0");
        QCOMPARE(manager->defaultCameraSource(), manager->cameraSource("Cam B:/dev/v4l/by-id/usb-B-video-index0"));
        manager->closeDefaultCamera();
        QVERIFY(!item->IsVisible());
        manager->closeCamera("Cam A:/dev/v4l/by-id/usb-A-video-index0");
        QTRY_COMPARE(manager->queuedActions(), 0);

        // Every camera lost: nothing happens, the item stays hidden.
        for (const QString &id : manager->cameraIdList())
            manager->onDeviceMoveComplete(id);
        manager->openDefaultCamera();
        QVERIFY(!item->IsVisible());
    }

    // A delayed open of the default camera comes unless that camera is closed before the delay is
    // over: the close is the later wish, also though the open would reach the queue after it.
    void delayedOpenEndsAtALaterClose_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the default camera by id") << "default" << false;
        QTest::newRow("the default camera as such") << "closeDefaultCamera" << false;
        QTest::newRow("another camera") << "other" << true;
    }
    void delayedOpenEndsAtALaterClose()
    {
        QFETCH(QString, close);
        QFETCH(bool, opens);
        startManager();
        SceneBase *scene = SceneManage::Instance()->CreateScene("camera scene", "camera scene");
        SceneManage::Instance()->SetCurrentScene(scene);
        scene->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"));
        const QString defaultId = "Cam A:/dev/v4l/by-id/usb-A-video-index0";
        const QString otherId = "Cam B:/dev/v4l/by-id/usb-B-video-index0";
        manager->setDefaultCamera(defaultId);
        QCOMPARE(manager->defaultCameraId(), defaultId);

        constexpr int delayMs = 200;
        manager->openDefaultCameraLater(delayMs);
        if (close == "default")
            manager->closeCamera(defaultId);
        else if (close == "closeDefaultCamera")
            manager->closeDefaultCamera();
        else
            manager->closeCamera(otherId);
        // A precise timer started after the delayed open and set well past it runs out after it.
        QTimer pastTheDelay;
        pastTheDelay.setSingleShot(true);
        pastTheDelay.setTimerType(Qt::PreciseTimer);
        pastTheDelay.start(delayMs * 2);
        QTRY_VERIFY_WITH_TIMEOUT(!pastTheDelay.isActive(), 10000);
        auto served = holdCameraThread();   // what was queued until now is done
        QVERIFY(served);
        served->release();
        QTRY_COMPARE(manager->queuedActions(), 0);
        QCOMPARE(manager->isOpened(defaultId), opens);
        QVERIFY(!manager->isOpened(otherId));
    }

    // Before the default item holds a camera the delayed open would take any of them: a close of
    // any camera asked for meanwhile ends it. Without one it opens the camera whose id sorts first,
    // once however often it was asked for within the delay, and that camera becomes the default.
    void delayedOpenWithoutADefaultCamera_data()
    {
        QTest::addColumn<QString>("close");   // what is closed meanwhile: nothing, an id or "closeDefaultCamera"
        QTest::addColumn<int>("asks");        // the lecture page entered this often within the delay
        QTest::newRow("nothing closed") << QString() << 1;
        QTest::newRow("asked again within the delay") << QString() << 2;
        QTest::newRow("the camera it would take closed") << "Cam A:/dev/v4l/by-id/usb-A-video-index0" << 1;
        QTest::newRow("another camera closed") << "Cam B:/dev/v4l/by-id/usb-B-video-index0" << 1;
        QTest::newRow("the page left") << "closeDefaultCamera" << 1;
    }
    void delayedOpenWithoutADefaultCamera()
    {
        QFETCH(QString, close);
        QFETCH(int, asks);
        const bool opens = close.isEmpty();
        startManager();
        SceneBase *scene = SceneManage::Instance()->CreateScene("camera scene", "camera scene");
        SceneManage::Instance()->SetCurrentScene(scene);
        SceneItem *item = scene->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"));
        item->SetVisible(false);
        QVERIFY(manager->defaultCameraId().isEmpty());
        const QString first = "Cam A:/dev/v4l/by-id/usb-A-video-index0";
        const QString second = "Cam B:/dev/v4l/by-id/usb-B-video-index0";
        QSignalSpy changed(manager.get(), &CameraManage::defaultCameraChanged);
        testsupport::QueuedSpy opened(manager.get(), &CameraManage::cameraOpened);   // from the camera thread

        // Asked again part of the way through: the rest of the delay is room for a busy machine
        // to come back to the test only after the part.
        const int delayMs = asks > 1 ? 1500 : 200;
        manager->openDefaultCameraLater(delayMs);
        for (int ask = 1; ask < asks; ++ask) {
            QTimer partOfTheDelay;
            partOfTheDelay.setSingleShot(true);
            partOfTheDelay.setTimerType(Qt::PreciseTimer);
            partOfTheDelay.start(300);
            QTRY_VERIFY_WITH_TIMEOUT(!partOfTheDelay.isActive(), 10000);
            manager->openDefaultCameraLater(delayMs);
        }
        if (close == "closeDefaultCamera")
            manager->closeDefaultCamera();
        else if (!close.isEmpty())
            manager->closeCamera(close);
        // A precise timer started after the last ask and set well past it runs out after it.
        QTimer pastTheDelay;
        pastTheDelay.setSingleShot(true);
        pastTheDelay.setTimerType(Qt::PreciseTimer);
        pastTheDelay.start(delayMs * 2);
        QTRY_VERIFY_WITH_TIMEOUT(!pastTheDelay.isActive(), 10000);
        auto served = holdCameraThread();   // what was queued until now is done and reported
        QVERIFY(served);
        served->release();
        QTRY_COMPARE(manager->queuedActions(), 0);
        QCoreApplication::sendPostedEvents();   // the reports the camera thread sent meanwhile

        QCOMPARE(opened.count(), opens ? 1 : 0);
        QCOMPARE(manager->isOpened(first), opens);
        QVERIFY(!manager->isOpened(second));
        QCOMPARE(manager->defaultCameraId(), opens ? first : QString());
        QCOMPARE(item->IsVisible(), opens);
        QCOMPARE(changed.count(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(opened.at(0).at(0).toString(), first);
            manager->closeCamera(first);
            QTRY_VERIFY(!manager->isOpened(first));
        }
    }

    // A shut-down ends a delayed open still waiting, as it drops the queued requests: the manager
    // started again opens nothing asked for before, not even once a camera is there to take.
    void shutdownEndsADelayedOpen()
    {
        const std::string pluggedPath = "/dev/v4l/by-id/usb-C-video-index0";
        backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{FakeCamera("Cam C", pluggedPath)});
        *backend->find(pluggedPath)->present = false;
        DirectShow::SetVideoBackend(backend);
        startManager(50);
        QVERIFY(manager->cameraIdList().isEmpty());
        SceneBase *scene = SceneManage::Instance()->CreateScene("camera scene", "camera scene");
        SceneManage::Instance()->SetCurrentScene(scene);
        SceneItem *item = scene->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"));
        item->SetVisible(false);
        // Never by itself within the test: its moment is brought forward once a camera is there.
        manager->openDefaultCameraLater(600000);
        auto *delayed = manager->findChild<QTimer *>("delayedDefaultOpen");
        QVERIFY(delayed && delayed->isActive());
        manager->shutdown();

        QSignalSpy inited(manager.get(), &CameraManage::cameraInited);
        manager->Inited();
        QVERIFY(inited.wait(10000));
        const QString plugged = "Cam C:" + QString::fromStdString(pluggedPath);
        *backend->find(pluggedPath)->present = true;
        QSignalSpy changed(manager.get(), &CameraManage::defaultCameraChanged);
        testsupport::QueuedSpy opened(manager.get(), &CameraManage::cameraOpened);
        QMetaObject::invokeMethod(monitor, [m = monitor] { emit m->deviceArrived(); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(manager->cameraSource(plugged).Get() != nullptr, 10000);
        // A delayed open the shut-down left waiting would come now and find the camera.
        if (delayed->isActive())
            delayed->start(0);
        QTRY_VERIFY(!delayed->isActive());
        auto served = holdCameraThread();
        QVERIFY(served);
        served->release();
        QTRY_COMPARE(manager->queuedActions(), 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(opened.count(), 0);
        QVERIFY(!manager->isOpened(plugged));
        QVERIFY(manager->defaultCameraId().isEmpty());
        QVERIFY(!item->IsVisible());
        QCOMPARE(changed.count(), 0);
    }

    // A camera source asks for its event work in-process; the camera thread runs it for the
    // manager's sources only.
    void eventWorkOnlyForHeldSources()
    {
        static std::atomic<int> events{0};
        events = 0;
        DirectShow::SetLogHook([](int, const char *text, void *) {
            if (QByteArray(text).startsWith("Event code"))
                ++events;
        }, nullptr);
        startManager();
        const QString id = "Cam A:/dev/v4l/by-id/usb-A-video-index0";
        manager->openCamera(id);
        QTRY_VERIFY(manager->isOpened(id));

        // A camera source of nobody's: its device goes, it asks, nothing runs its work.
        obs_data_t *settings = obs_data_create();
        obs_data_set_string(settings, "video_device_id", "Cam B:/dev/v4l/by-id/usb-B-video-index0");
        obs_data_set_int(settings, "cx", 640);
        obs_data_set_int(settings, "cy", 480);
        obs_data_set_int(settings, "frameInterval", 333333);
        obs_source_t *created = obs_source_create("tq_dshow", "stranger", settings, nullptr);
        obs_data_release(settings);
        OBSSource stranger = created;
        obs_source_release(created);
        obs_runtime_property_t *activate = obs_source_get_property(stranger, "Activate");
        property_int_set(activate, 1);
        QCOMPARE(property_int_get(activate), 1ll);
        static std::atomic<int> requests{0};
        requests = 0;
        auto countRequest = [](void *, calldata_t *) { ++requests; };
        signal_handler_connect(obs_get_signal_handler(), CameraProcessEventSignal, countRequest, nullptr);
        *backend->find("/dev/v4l/by-id/usb-B-video-index0")->present = false;
        QTRY_COMPARE_WITH_TIMEOUT(int(requests), 1, 10000);   // it asked
        signal_handler_disconnect(obs_get_signal_handler(), CameraProcessEventSignal, countRequest, nullptr);
        auto served = holdCameraThread();   // the request has been served by now
        QVERIFY(served);
        served->release();
        QCOMPARE(int(events), 0);
        property_int_set(activate, 0);
        property_destroy(activate);

        // The manager's camera: its work runs on the camera thread.
        *backend->find("/dev/v4l/by-id/usb-A-video-index0")->present = false;
        QTRY_COMPARE_WITH_TIMEOUT(int(events), 1, 10000);
        DirectShow::SetLogHook(nullptr, nullptr);
        // Nothing outside the process reaches this: a foreign pointer of a non-camera is ignored.
        OBSSource colour = mediatest::ColorSource("not a camera", 0xff000000, 8, 8);
        calldata_t cd = {};
        calldata_set_ptr(&cd, "source", colour.Get());
        signal_handler_signal(obs_get_signal_handler(), CameraProcessEventSignal, &cd);
        calldata_free(&cd);
        served = holdCameraThread();
        QVERIFY(served);
        served->release();
    }

    // Shutdown with actions still queued behind a busy thread: the thread ends at once after its
    // current work, the queue is empty.
    void shutdownWithQueuedActions()
    {
        startManager();
        const auto release = holdCameraThread();
        QVERIFY(release);
        for (const QString &id : manager->cameraIdList()) {
            manager->openCamera(id);
            manager->setFrameInterval(id, 666666);
        }
        QCOMPARE(manager->queuedActions(), 4);
        QElapsedTimer clock;
        clock.start();
        release->release();
        manager->shutdown();
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(manager->queuedActions(), 0);
        QVERIFY(!manager->cameraThreadContext());
        manager->openCamera("Cam A:/dev/v4l/by-id/usb-A-video-index0");   // no thread, no source: harmless
    }
};

QTEST_MAIN(TestCameraManage)
#include "tst_cameramanage.moc"
