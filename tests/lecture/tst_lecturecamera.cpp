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
    }
    void cleanupTestCase()
    {
        delete m_view;
        m_view = nullptr;
    }

    void defaultCameraOpensAfterEntry()
    {
        CameraManage *cameras = CameraManage::instance();
        QSignalSpy inited(cameras, &CameraManage::cameraInited);
        testsupport::QueuedSpy opened(cameras, &CameraManage::cameraOpened);   // emitted on the camera thread
        m_view = new TQLectureView(GetApp()->GetBasic(), nullptr);
        m_view->setGeometry(40, 40, 1246, 640);
        m_view->show();
        QVERIFY(testsupport::WaitForExposed(m_view));
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);
        QElapsedTimer sinceEntry;
        sinceEntry.start();
        QList<qint64> openedAt;
        QObject context;
        connect(cameras, &CameraManage::cameraOpened, &context, [&] { openedAt << sinceEntry.elapsed(); });
        m_view->AsynInitDevice();
        QTRY_VERIFY_WITH_TIMEOUT(inited.count() == 1, 10000);

        // One closed "tq_dshow" source per camera, with the settings of a new camera.
        const QStringList ids = cameras->cameraIdList();
        QCOMPARE(ids.size(), 2);
        QCOMPARE(cameras->cameraNameList(), (QStringList{"Voren Test Pattern 1", "Voren Test Pattern 2"}));
        const QMap<QString, OBSSource> sources = cameras->cameraSourceMap();
        QCOMPARE(sources.size(), 2);
        for (const QString &id : ids) {
            const OBSSource source = sources.value(id);
            QVERIFY(source);
            QCOMPARE(QString(obs_source_get_id(source)), QString("tq_dshow"));
            obs_data_t *settings = obs_source_get_settings(source);
            QCOMPARE(QString(obs_data_get_string(settings, "video_device_id")), id);
            QCOMPARE(obs_data_get_int(settings, "cx"), 320ll);
            QCOMPARE(obs_data_get_int(settings, "cy"), 240ll);
            QCOMPARE(obs_data_get_int(settings, "format"), 301ll);
            QCOMPARE(obs_data_get_int(settings, "frameInterval"), 333333ll);
            obs_data_release(settings);
        }

        // The manager's start ticks the camera box, which opens the default camera as soon as its
        // item stands; about a second after the entry the default camera is opened again.
        QTRY_VERIFY_WITH_TIMEOUT(!openedAt.isEmpty() && openedAt.last() >= 900, 10000);
        QVERIFY(opened.count() <= 2);
        const QString id = opened.at(0).at(0).toString();
        QCOMPARE(id, ids.first());
        QCOMPARE(cameras->defaultCameraId(), id);
        QCOMPARE(cameras->defaultCameraActivateState(), 1);
        QVERIFY(cameras->isOpened(id));
        QVERIFY(cameras->isDefaultCameraVisible());
        QVERIFY(!cameras->isOpened(ids.last()));

        // The status bar: the box enabled and ticked, the arrow shown, "on" published.
        QTRY_VERIFY(box()->isChecked());
        QVERIFY(box()->isEnabled());
        QVERIFY(arrow()->isVisible());
        QTRY_COMPARE(states.last().at(0).toInt(), 2);
        QCOMPARE(box()->Status(), 2);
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
    }

    // The box opens and closes the default camera, clicked or from the tray tool bar; each
    // change is published.
    void checkBoxOpensAndClosesTheDefaultCamera()
    {
        CameraManage *cameras = CameraManage::instance();
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);
        QTRY_VERIFY(!box()->isChecked());   // the camera was closed by the last test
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

        QStringList texts;
        QStringList checked;
        QStringList disabled;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &context, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            QAction *pick = nullptr;
            for (QAction *action : menu->actions()) {
                texts << action->text();
                if (action->isChecked())
                    checked << action->text();
                if (!action->isEnabled())
                    disabled << action->text();
                if (action->data().toString() == other)
                    pick = action;
            }
            if (pick)
                pick->trigger();
            menu->close();
        });
        poll.start(20);
        QTest::mouseClick(arrow(), Qt::LeftButton);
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
        QSignalSpy states(m_view, &TQLectureView::CameraStatusUpdate);

        DirectShow::UnplugTestPattern(cameras->videoDevice(spare).path);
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
    }

private:
    CheckBoxCamera *box() const { return m_view->findChild<CheckBoxCamera *>("checkBox_close_camera"); }
    QWidget *arrow() const { return m_view->findChild<QWidget *>("pushButton_camera_select"); }

    TQLectureView *m_view = nullptr;
    QTranslator m_translator;
};

VOREN_LECTURE_TEST_MAIN(TestLectureCamera, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_lecturecamera.moc"
