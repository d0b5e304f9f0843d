// The default camera in the lecture window, with libobs under Xvfb and two test-pattern cameras
// from the setting: each camera gets one "tq_dshow" source, the page opens the default camera about
// a second after it is entered, and a recording shows the moving pattern in the "defaultCamera"
// item's place.
#include "lecturetest.h"

#include <mediatest.h>

#include <lecture/tqlectureview.h>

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

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool NearColour(const uchar *p, int r, int g, int b, int tolerance = 40)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

} // namespace

class TestLectureCamera : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The setting that gives a machine without cameras two test-pattern cameras.
        config_set_int(GetApp()->GetGlobalConfig(), "Video", "TestPatternCameras", 2);
        SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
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
        QSignalSpy opened(cameras, &CameraManage::cameraOpened);
        m_view = new TQLectureView(GetApp()->GetBasic(), nullptr);
        m_view->setGeometry(40, 40, 1246, 640);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view, 20000));
        QElapsedTimer sinceEntry;
        sinceEntry.start();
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

        // About a second after the entry the default camera opens.
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        QVERIFY2(sinceEntry.elapsed() >= 900, qPrintable(QString::number(sinceEntry.elapsed())));
        const QString id = opened.at(0).at(0).toString();
        QCOMPARE(id, ids.first());
        QCOMPARE(cameras->defaultCameraId(), id);
        QCOMPARE(cameras->defaultCameraActivateState(), 1);
        QVERIFY(cameras->isOpened(id));
        QVERIFY(cameras->isDefaultCameraVisible());
        QVERIFY(!cameras->isOpened(ids.last()));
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
                seen = seen || NearColour(pixel, r, g, b);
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
        QSignalSpy opened(cameras, &CameraManage::cameraOpened);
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
        QSignalSpy closed(cameras, &CameraManage::cameraClosed);
        m_view->CloseDefaultCamera();
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QCOMPARE(closed.at(0).at(0).toString(), id);
        QVERIFY(!cameras->isOpened(id));
        QVERIFY(!cameras->isDefaultCameraVisible());
        QCOMPARE(cameras->defaultCameraId(), id);   // the item keeps its camera
    }

private:
    TQLectureView *m_view = nullptr;
};

VOREN_LECTURE_TEST_MAIN(TestLectureCamera, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_lecturecamera.moc"
