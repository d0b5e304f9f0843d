// The default camera in the lecture window, with libobs under Xvfb and two test-pattern cameras
// from the setting: each camera gets one "tq_dshow" source, the page opens the default camera about
// a second after it is entered, and a recording shows the moving pattern in the "defaultCamera"
// item's place. The status bar's camera box and arrow follow the cameras: opening and closing,
// choosing another camera, and cameras unplugged and plugged back.
#include "lecturetest.h"

#include <mediatest.h>
#include <queuedspy.h>
#include <windowwait.h>

#include <lecture/tqlectureview.h>
#include <lecture/tqmiccontrolbtn.h>

#include <engine/basicoutputhandler.h>

#include <api/sharedholders.h>
#include <engine/camera/cameramanage.h>
#include <obs-ext/obs-ext.h>
#include <platform/capture/videobackend.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

using testsupport::Near;
constexpr int Tolerance = 40;   // per colour channel

} // namespace

class TestLectureCamera : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The setting that gives a machine without cameras two test-pattern cameras.
        config_set_int(GetApp()->GetGlobalConfig(), "Video", "TestPatternCameras", 2);
        SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
        QVERIFY(m_translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        qApp->installTranslator(&m_translator);
        qRegisterMetaType<DeviceStatus>("DeviceStatus");

        // The lecture window is entered once for the program, as in the client; what the entry did
        // is kept for the case that looks at it, whichever cases run and in whatever order. Each wait
        // ends with what came in time, which that case compares.
        CameraManage *cameras = CameraManage::instance();
        QSignalSpy inited(cameras, &CameraManage::cameraInited);
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        m_view = lecturetest::MakeLectureView(GetApp()->GetBasic());
        m_view->setGeometry(40, 40, 1246, 640);
        m_view->show();
        QVERIFY(testsupport::WaitForExposed(m_view));
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);
        QElapsedTimer sinceEntry;
        sinceEntry.start();
        QObject context;
        connect(cameras, &CameraManage::cameraOpened, &context, [&] { m_entry.openedAt << sinceEntry.elapsed(); });
        m_view->AsynInitDevice();
        (void)QTest::qWaitFor([&] { return inited.count() == 1; }, 10000);
        m_entry.inited = inited.count();
        m_entry.ids = cameras->cameraIdList();
        m_entry.names = cameras->cameraNameList();
        const QMap<QString, OBSSource> sources = cameras->cameraSourceMap();
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            SourceFacts facts;
            facts.made = it.value();
            if (facts.made) {
                facts.kind = obs_source_get_id(it.value());
                obs_data_t *settings = obs_source_get_settings(it.value());
                facts.deviceId = obs_data_get_string(settings, "video_device_id");
                facts.cx = obs_data_get_int(settings, "cx");
                facts.cy = obs_data_get_int(settings, "cy");
                facts.format = obs_data_get_int(settings, "format");
                facts.frameInterval = obs_data_get_int(settings, "frameInterval");
                obs_data_release(settings);
            }
            m_entry.sources.insert(it.key(), facts);
        }

        // The second open, about a second after the entry, and the status bar once it has the news.
        (void)QTest::qWaitFor([&] { return !m_entry.openedAt.isEmpty() && m_entry.openedAt.last() >= 900; }, 10000);
        for (int i = 0; i < opened.count(); ++i)
            m_entry.opened << opened.at(i).at(0).toString();
        m_entry.defaultId = cameras->defaultCameraId();
        m_entry.defaultState = cameras->defaultCameraActivateState();
        m_entry.defaultOpened = cameras->isOpened(m_entry.defaultId);
        m_entry.defaultVisible = cameras->isDefaultCameraVisible();
        m_entry.lastOpened = !m_entry.ids.isEmpty() && cameras->isOpened(m_entry.ids.last());
        (void)QTest::qWaitFor([this] { return box()->isChecked(); });
        m_entry.boxChecked = box()->isChecked();
        m_entry.boxEnabled = box()->isEnabled();
        m_entry.arrowShown = arrow()->isVisible();
        (void)QTest::qWaitFor([&] { return !states.isEmpty() && states.last().at(0).toInt() == 2; });
        m_entry.published = states.isEmpty() ? -1 : states.last().at(0).toInt();
        m_entry.boxStatus = box()->Status();
    }
    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void defaultCameraOpensAfterEntry()
    {
        QCOMPARE(m_entry.inited, 1);

        // One closed "tq_dshow" source per camera, with the settings of a new camera.
        const QStringList ids = m_entry.ids;
        QCOMPARE(ids.size(), 2);
        QCOMPARE(m_entry.names, (QStringList{"Voren Test Pattern 1", "Voren Test Pattern 2"}));
        QCOMPARE(m_entry.sources.size(), 2);
        for (const QString &id : ids) {
            const SourceFacts source = m_entry.sources.value(id);
            QVERIFY(source.made);
            QCOMPARE(source.kind, QString("tq_dshow"));
            QCOMPARE(source.deviceId, id);
            QCOMPARE(source.cx, 320ll);
            QCOMPARE(source.cy, 240ll);
            QCOMPARE(source.format, 301ll);
            QCOMPARE(source.frameInterval, 333333ll);
        }

        // The manager's start ticks the camera box, which opens the default camera as soon as its
        // item stands; about a second after the entry the default camera is opened again.
        QVERIFY(!m_entry.openedAt.isEmpty() && m_entry.openedAt.last() >= 900);
        QVERIFY(m_entry.opened.size() <= 2);
        const QString id = m_entry.opened.value(0);
        QCOMPARE(id, ids.first());
        QCOMPARE(m_entry.defaultId, id);
        QCOMPARE(m_entry.defaultState, 1);
        QVERIFY(m_entry.defaultOpened);
        QVERIFY(m_entry.defaultVisible);
        QVERIFY(!m_entry.lastOpened);

        // The status bar: the box enabled and ticked, the arrow shown, "on" published.
        QVERIFY(m_entry.boxChecked);
        QVERIFY(m_entry.boxEnabled);
        QVERIFY(m_entry.arrowShown);
        QCOMPARE(m_entry.published, 2);
        QCOMPARE(m_entry.boxStatus, 2);
    }

    void recordingShowsThePattern()
    {
        QVERIFY(m_view);
        CameraManage *cameras = CameraManage::instance();
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        OBSBasic *engine = GetApp()->GetBasic();
        QTemporaryDir folder;
        config_set_string(engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(engine, &OBSBasic::RecordingStoped);
        engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 10000);
        // Two seconds of video and more, however slowly the machine encodes.
        obs_output_t *recorder = engine->Outputs()->RecordOutput();
        QVERIFY(recorder);
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(recorder) > 75, 30000);
        engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 10000);
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder.path() + "/" + files.first();

        // The item's place on the output: top right, 256 x 144 canvas units.
        obs_video_info ovi = {};
        QVERIFY(obs_get_video_info(&ovi));
        SceneItem *item = SceneManage::Instance()->CurrentScene()->FindItem("defaultCamera");
        QVERIFY(item);
        const double scale = double(ovi.output_width) / ovi.base_width;
        const QRect area(int((item->GetPos().x - item->GetBounds().x) * scale), int(item->GetPos().y * scale),
                         int(item->GetBounds().x * scale) & ~1, int(item->GetBounds().y * scale) & ~1);
        const QByteArray first = mediatest::VideoFrameArea(file, 0.5, area);
        const QByteArray later = mediatest::VideoFrameArea(file, 1.5, area);
        QVERIFY2(first.size() == area.width() * area.height() * 3,
                 qPrintable(QString("area %1,%2 %3x%4 of %5x%6: %7 bytes").arg(area.x()).arg(area.y()).arg(area.width())
                                .arg(area.height()).arg(ovi.output_width).arg(ovi.output_height).arg(first.size())));
        QCOMPARE(later.size(), first.size());
        // The bars across the area (the sweeping band may cover one of the two rows tried).
        for (int bar = 0; bar < 8; ++bar) {
            int r, g, b;
            DirectShow::TestPatternBarColour(bar * 40 + 20, 320, r, g, b);
            const int x = int((bar + 0.5) * area.width() / 8);
            bool seen = false;
            for (int y : {area.height() / 4, area.height() / 2}) {
                const auto *pixel = reinterpret_cast<const uchar *>(first.constData()) + (y * area.width() + x) * 3;
                seen = seen || Near(pixel, r, g, b, Tolerance);
            }
            QVERIFY2(seen, qPrintable(QString("bar %1").arg(bar)));
        }
        // It moves: the band and the frame counter differ between the two moments.
        QVERIFY(first != later);
        config_remove_value(engine->Config(), "SimpleOutput", "FilePath");
    }

    // Every later entry asks for the default camera again, a second after it; the open camera is
    // not restarted (its source keeps the picture's size).
    void laterEntriesOpenTheDefaultCameraAgain()
    {
        CameraManage *cameras = CameraManage::instance();
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        QSignalSpy inited(cameras, &CameraManage::cameraInited);
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        const OBSSource source = cameras->defaultCameraSource();
        QTRY_COMPARE(obs_source_get_width(source), 320u);
        for (int entry = 1; entry <= 2; ++entry) {
            m_view->AsynInitDevice();
            QTRY_VERIFY_WITH_TIMEOUT(opened.count() == entry, 10000);
        }
        QCOMPARE(inited.count(), 0);   // the manager was started once
        QCOMPARE(cameras->defaultCameraActivateState(), 1);
        QCOMPARE(obs_source_get_width(source), 320u);
    }

    void closingTheDefaultCamera()
    {
        CameraManage *cameras = CameraManage::instance();
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        const QString id = cameras->defaultCameraId();
        testsupport::QueuedSpy closed(cameras, &CameraManage::cameraClosed);   // emitted on the camera thread
        m_view->CloseDefaultCamera();
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QCOMPARE(closed.at(0).at(0).toString(), id);
        QVERIFY(!cameras->isOpened(id));
        // The spy counts in the camera thread; the item follows once the GUI thread has the news
        // (news of an earlier open, still queued, may show it in between).
        QTRY_VERIFY(!cameras->isDefaultCameraVisible());
        QCOMPARE(cameras->defaultCameraId(), id);   // the item keeps its camera

        QVERIFY(reopenDefaultCamera());
    }

    // The box opens and closes the default camera, clicked or from the tray tool bar; each
    // change is published.
    void checkBoxOpensAndClosesTheDefaultCamera()
    {
        CameraManage *cameras = CameraManage::instance();
        // The case starts with the camera closed.
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        {
            testsupport::QueuedSpy closed(cameras, &CameraManage::cameraClosed);   // emitted on the camera thread
            m_view->CloseDefaultCamera();
            QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        }
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);
        QTRY_VERIFY(!box()->isChecked());
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        testsupport::QueuedSpy closed(cameras, &CameraManage::cameraClosed);   // emitted on the camera thread
        QTest::mouseClick(box(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        // The spy counts in the camera thread; the box follows once the GUI thread has the news.
        QTRY_VERIFY(box()->isChecked());
        QCOMPARE(cameras->defaultCameraActivateState(), 1);
        QVERIFY(cameras->isDefaultCameraVisible());
        QCOMPARE(states.last().at(0).toInt(), 2);

        m_view->ClickCameraButton();
        QVERIFY(!box()->isChecked());
        QCOMPARE(states.last().at(0).toInt(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QTRY_VERIFY(!cameras->isDefaultCameraVisible());
        QCOMPARE(cameras->defaultCameraActivateState(), 0);
        QVERIFY(box()->styleSheet().contains("camera_close_normal.png"));

        m_view->ClickCameraButton();
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 2, 10000);
        QTRY_VERIFY(box()->isChecked());
        QTRY_COMPARE(states.last().at(0).toInt(), 2);
    }

    // The arrow's menu names the cameras and marks the current one; choosing the other closes
    // the old camera before the item takes the new one and opens it.
    void choosingACameraClosesTheOldOneFirst()
    {
        CameraManage *cameras = CameraManage::instance();
        const QStringList ids = cameras->cameraIdList();
        QCOMPARE(ids.size(), 2);
        const QString old = cameras->defaultCameraId();
        const QString other = ids.at(ids.indexOf(old) == 0 ? 1 : 0);
        QTRY_COMPARE(cameras->activateState(old), 1);
        QStringList events;
        QObject context;
        connect(cameras, &CameraManage::cameraOpened, &context, [&](QString id) { events << "opened " + CameraManage::cameraName(id); });
        connect(cameras, &CameraManage::cameraClosed, &context, [&](QString id) { events << "closed " + CameraManage::cameraName(id); });
        connect(cameras, &CameraManage::defaultCameraChanged, &context, [&] { events << "changed"; });

        const CameraMenu menu = chooseCamera(other);
        const QStringList &texts = menu.texts, &checked = menu.checked, &disabled = menu.disabled;
        QCOMPARE(texts, cameras->cameraNameList());
        QCOMPARE(checked, QStringList{CameraManage::cameraName(old)});
        QCOMPARE(disabled, checked);

        QTRY_VERIFY_WITH_TIMEOUT(events.contains("opened " + CameraManage::cameraName(other)), 10000);
        QVERIFY2(events.indexOf("closed " + CameraManage::cameraName(old)) >= 0 &&
                     events.indexOf("closed " + CameraManage::cameraName(old)) < events.indexOf("opened " + CameraManage::cameraName(other)),
                 qPrintable(events.join(", ")));
        QVERIFY(events.indexOf("changed") < events.indexOf("opened " + CameraManage::cameraName(other)));
        QCOMPARE(cameras->defaultCameraId(), other);
        QVERIFY(cameras->isOpened(other));
        QVERIFY(!cameras->isOpened(old));
        QVERIFY(box()->isChecked());

        // The old camera chosen again, as the program had it.
        events.clear();
        chooseCamera(old);
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("opened " + CameraManage::cameraName(old)), 10000);
        QCOMPARE(cameras->defaultCameraId(), old);
        QTRY_VERIFY(!cameras->isOpened(other));
        QTRY_VERIFY(box()->isChecked());
    }

    // The camera mode shows the default camera as its background: the box still follows the
    // camera, but the shared default-camera item is left as the mode keeps it (hidden).
    void cameraModeLeavesTheDefaultItemAlone()
    {
        CameraManage *cameras = CameraManage::instance();
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        // Elsewhere the item follows the camera.
        cameras->setDefaultCameraVisible(false);
        m_view->UpdateVideoCaptureUi();
        QVERIFY(cameras->isDefaultCameraVisible());

        m_view->SelectMode(TQLectureView::ModeTitle("CAMERA_MODE"));
        auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
        QCOMPARE(preview->CurrentMode()->Name(), TQLectureView::ModeTitle("CAMERA_MODE"));
        QVERIFY(!box()->isVisible());
        QVERIFY(!arrow()->isVisible());
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        testsupport::QueuedSpy closed(cameras, &CameraManage::cameraClosed);   // emitted on the camera thread
        m_view->ClickCameraButton();
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QVERIFY(!box()->isChecked());
        m_view->ClickCameraButton();
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        QTRY_VERIFY(box()->isChecked());
        // Opening shows the shared item; the mode hides it again once the open reaches the GUI.
        QTRY_VERIFY(!cameras->isDefaultCameraVisible());
        m_view->UpdateVideoCaptureUi();
        QVERIFY(!cameras->isDefaultCameraVisible());
        QVERIFY(!arrow()->isVisible());   // the camera mode keeps the arrow hidden

        m_view->SelectMode(TQLectureView::ModeTitle("WINDOW_MODE"));
        QVERIFY(box()->isVisible());
        QVERIFY(arrow()->isVisible());
        QVERIFY(cameras->isDefaultCameraVisible());
    }

    // Unplugging the cameras one by one: each removal is announced; with one left the box and
    // arrow stay, with none the box is disabled, "unavailable" is published and the arrow goes.
    // Plugged back, the camera is announced and the one that was open opens again.
    void unpluggingTheCamerasDisablesTheBox()
    {
        CameraManage *cameras = CameraManage::instance();
        const QString current = cameras->defaultCameraId();
        const QString spare = cameras->cameraIdList().at(cameras->cameraIdList().indexOf(current) == 0 ? 1 : 0);
        const DirectShow::VideoDevice device = cameras->videoDevice(current);
        const DirectShow::VideoDevice spareDevice = cameras->videoDevice(spare);
        QTRY_COMPARE(cameras->defaultCameraActivateState(), 1);
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);

        DirectShow::UnplugTestPattern(spareDevice.path);
        QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(CameraManage::cameraName(spare) + QString::fromUtf8("不可用")), 20000);
        QTRY_COMPARE(cameras->cameraIdList(), QStringList{current});
        QVERIFY(box()->isEnabled());
        QVERIFY(arrow()->isVisible());
        QVERIFY(box()->isChecked());

        DirectShow::UnplugTestPattern(device.path);
        QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(CameraManage::cameraName(current) + QString::fromUtf8("不可用")), 20000);
        QTRY_VERIFY(!box()->isEnabled());
        QVERIFY(!arrow()->isVisible());
        QTRY_COMPARE(states.last().at(0).toInt(), 1);
        QCOMPARE(box()->Status(), 1);
        QVERIFY(box()->styleSheet().contains("camera_invalid_normal.png"));
        QVERIFY(box()->styleSheet().contains("camera_invalid_hover.png"));
        // With no camera the menu lists nothing.
        bool menuShown = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                menuShown = true;
                popup->close();
            }
        });
        poll.start(20);
        m_view->ShowCameraCtrl(QRect());
        QVERIFY(!menuShown);

        DirectShow::TestPatternSpec spec;
        spec.name = device.name;
        spec.path = device.path;
        DirectShow::PlugTestPattern(spec);
        QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(CameraManage::cameraName(current) + QString::fromUtf8("可用")), 20000);
        QTRY_VERIFY(box()->isEnabled());
        QVERIFY(arrow()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(box()->isChecked(), 10000);
        QCOMPARE(states.last().at(0).toInt(), 2);
        QCOMPARE(cameras->defaultCameraActivateState(), 1);

        // The spare camera plugged back too, closed as it was.
        spec.name = spareDevice.name;
        spec.path = spareDevice.path;
        DirectShow::PlugTestPattern(spec);
        QTRY_VERIFY_WITH_TIMEOUT(cameras->cameraIdList().size() == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(lecturetest::BubbleTexts().contains(CameraManage::cameraName(spare) + QString::fromUtf8("可用")), 20000);
        QVERIFY(!cameras->isOpened(spare));
        QCOMPARE(cameras->defaultCameraId(), current);
        QVERIFY(box()->isChecked());
    }

private:
    // What the arrow's menu offered when the camera was picked from it.
    struct CameraMenu {
        QStringList texts, checked, disabled;
    };
    CameraMenu chooseCamera(const QString &id)
    {
        CameraMenu seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            QAction *pick = nullptr;
            for (QAction *action : menu->actions()) {
                seen.texts << action->text();
                if (action->isChecked())
                    seen.checked << action->text();
                if (!action->isEnabled())
                    seen.disabled << action->text();
                if (action->data().toString() == id)
                    pick = action;
            }
            if (pick)
                pick->trigger();
            menu->close();
        });
        poll.start(20);
        QTest::mouseClick(arrow(), Qt::LeftButton);
        return seen;
    }
    // The default camera opened again with the tray tool bar's button, as the program started.
    bool reopenDefaultCamera()
    {
        CameraManage *cameras = CameraManage::instance();
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        m_view->ClickCameraButton();
        return QTest::qWaitFor([&] { return opened.count() == 1; }, 10000) &&
               QTest::qWaitFor([&] { return box()->isChecked() && cameras->isDefaultCameraVisible(); });
    }

    CheckBoxCamera *box() const { return m_view->findChild<CheckBoxCamera *>("checkBox_close_camera"); }
    QWidget *arrow() const { return m_view->findChild<QWidget *>("pushButton_camera_select"); }

    TQLectureView *m_view = nullptr;
    QTranslator m_translator;
    struct SourceFacts {
        bool made = false;
        QString kind, deviceId;
        long long cx = 0, cy = 0, format = 0, frameInterval = 0;
    };
    struct {
        int inited = 0;
        QStringList ids, names;
        QMap<QString, SourceFacts> sources;
        QList<qint64> openedAt;   // since the entry
        QStringList opened;
        QString defaultId;
        int defaultState = -1;
        bool defaultOpened = false, defaultVisible = false, lastOpened = true;
        bool boxChecked = false, boxEnabled = false, arrowShown = false;
        int published = -1;
        int boxStatus = -1;
    } m_entry;   // what the program's entry into the lecture window did
};

VOREN_LECTURE_TEST_MAIN(TestLectureCamera, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_lecturecamera.moc"
