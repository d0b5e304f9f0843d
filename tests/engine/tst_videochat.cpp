// The speaking student's picture: our "tq_ffmpeg_rtmp" source pulling what ffmpeg publishes to
// nginx, and the wrapper that connects it, docks its item, sets its icon and retries a lost or
// refused stream a bounded number of times per connection.
#include "mediatest.h"

#include <engine/obsbasic.h>
#include <engine/videochatitemwrap.h>
#include <obs-ext/obs-ext.h>
#include <obslogcatcher.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <tqimagehelper.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

} // namespace

class TestVideoChat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_rtmp.start(&error), qPrintable(error));
        m_engine = new OBSBasic;
        m_engine->SetMainWidget(&m_frame);
        m_engine->Init();
        QVERIFY(m_cache.isValid());
        TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
        SceneBase *scene = SceneManage::Instance()->CurrentScene();
        QVERIFY(scene);
        m_item = scene->AddItem(VideoChatItemWrap::ItemName, VideoChatItemWrap::ItemDisplayName);
        QVERIFY(m_item);
        OBSSourceAutoRelease source = obs_source_create("tq_ffmpeg_rtmp", "student", nullptr, nullptr);
        QCOMPARE(QString(obs_source_get_id(source)), QString("tq_ffmpeg_rtmp"));
        m_source = OBSSource(source.Get());
        m_item->SetFlag8(true);
        m_item->BindSource(m_source);
        signal_handler_connect(obs_source_get_signal_handler(m_source), "rtmpClosed", mediatest::RtmpClosedLog::Handle, &m_closed);
    }
    void cleanupTestCase()
    {
        signal_handler_disconnect(obs_source_get_signal_handler(m_source), "rtmpClosed", mediatest::RtmpClosedLog::Handle, &m_closed);
        m_source = nullptr;
        SceneManage::Instance()->Clear();
        delete m_engine;
    }

    void onlyRtmpAddressesAreTaken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("taken");
        QTest::newRow("rtmp") << "rtmp://127.0.0.1:1935/live/s?token=x" << true;
        QTest::newRow("rtmps") << "rtmps://ingest.example/live/s" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("plain path") << "/etc/passwd" << false;
        QTest::newRow("concat") << "concat:/etc/passwd|/etc/hosts" << false;
        QTest::newRow("http") << "http://example.com/a.flv" << false;
        QTest::newRow("no host") << "rtmp:///live" << false;
    }
    void onlyRtmpAddressesAreTaken()
    {
        QFETCH(QString, url);
        QFETCH(bool, taken);
        VideoChatItemWrap wrap;
        wrap.SetRtmpUrl("rtmp://127.0.0.1:1/live/before");
        wrap.SetRtmpUrl(url);
        // a refused address leaves none: the earlier speaker's stream is not pulled again
        QCOMPARE(wrap.GetRtmpUrl(), taken ? url : QString());
    }

    void connectingWithoutAnAddressOnlyLogs()
    {
        VideoChatItemWrap wrap(m_source);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Connect speaking rtmp But rtmpUrl.isEmpty\\(\\)"));
        wrap.ConnectRtmp();
        OBSDataAutoRelease settings = obs_source_get_settings(m_source);
        QVERIFY(!obs_data_get_bool(settings, "enable_conneted"));
    }

    void codesOtherThanLostOrRefusedAreIgnored_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("retries");
        QTest::newRow("lost") << -1 << 2;
        QTest::newRow("refused") << -2 << 2;
        QTest::newRow("other error") << -3 << 1;
        QTest::newRow("normal end") << 0 << 1;
    }
    void codesOtherThanLostOrRefusedAreIgnored()
    {
        QFETCH(int, code);
        QFETCH(int, retries);
        VideoChatItemWrap wrap;
        if (code == -1 || code == -2)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: "));
        wrap.ReConnectRtmp(code);
        QCOMPARE(wrap.RetryCount(), retries);
    }

    // A refused stream is retried twice per connection (waits of 2 and 3 units), then only logged;
    // a new connection gets its retries again. The address's token never reaches the log.
    void refusedStreamIsRetriedTwicePerConnection()
    {
        testsupport::ObsLogCatcher log;
        VideoChatItemWrap wrap(m_source);
        wrap.SetRetryUnitMs(100);
        const quint16 closedPort = testsupport::freeLoopbackPort();
        const QString url = QString("rtmp://127.0.0.1:%1/live/student?token=SECRET-TOKEN-42").arg(closedPort);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: "));
        m_closed.count = 0;
        wrap.ConnectRtmp(url);
        QCOMPARE(wrap.GetRtmpUrl(), url);
        OBSDataAutoRelease settings = obs_source_get_settings(m_source);
        QCOMPARE(QString(obs_data_get_string(settings, "input")), url);
        QVERIFY(obs_data_get_bool(settings, "enable_conneted"));
        QTRY_COMPARE_WITH_TIMEOUT(m_closed.count.load(), 3, 10000);   // the first attempt and two retries
        QCOMPARE(m_closed.last.load(), -2);
        QTRY_COMPARE(wrap.RetryCount(), 4);
        QTest::qWait(800);   // longer than any wait left: no fourth attempt
        QCOMPARE(m_closed.count.load(), 3);

        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: "));
        wrap.ConnectRtmp();   // the stored address, with fresh retries
        QTRY_COMPARE_WITH_TIMEOUT(m_closed.count.load(), 6, 10000);
        QTRY_COMPARE(wrap.RetryCount(), 4);   // the last close reached the window too (queued from libobs's thread)
        wrap.DisconnectRtmp();
        QVERIFY(log.lines().filter("SECRET-TOKEN-42").isEmpty());
    }

    void dockingPutsThePictureInTheCorner()
    {
        VideoChatItemWrap wrap(m_source);
        wrap.DockAndCloseVideo();
        vec2 pos, bounds;
        obs_sceneitem_get_pos(m_item->GetOBSSceneItem(), &pos);
        obs_sceneitem_get_bounds(m_item->GetOBSSceneItem(), &bounds);
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        QCOMPARE(pos.x, float(ovi.base_width - 320));
        QCOMPARE(pos.y, float(ovi.base_height - 214));
        QCOMPARE(bounds.x, 320.f);
        QCOMPARE(bounds.y, 214.f);
        OBSDataAutoRelease settings = obs_source_get_settings(m_source);
        QVERIFY(!obs_data_get_bool(settings, "vedio_opened"));

        wrap.CollapseItem();
        obs_sceneitem_get_bounds(m_item->GetOBSSceneItem(), &bounds);
        QCOMPARE(bounds.x, 0.f);
        QCOMPARE(bounds.y, 0.f);
    }

    void anUncachedAvatarGivesTheDefaultPicture()
    {
        VideoChatItemWrap wrap(m_source);
        wrap.SetIcon("http://127.0.0.1:1/avatar-not-cached.png");
        OBSDataAutoRelease settings = obs_source_get_settings(m_source);
        const QString icon = QString::fromLocal8Bit(obs_data_get_string(settings, "icon"));
        QCOMPARE(icon, TQImageHelper::GetDefaultImagePath());
        QVERIFY(QFileInfo::exists(icon));
        wrap.SetIcon(QString());   // an empty address changes nothing
        OBSDataAutoRelease after = obs_source_get_settings(m_source);
        QCOMPARE(QString::fromLocal8Bit(obs_data_get_string(after, "icon")), icon);
    }

    // The student's stream shows in the corner; lost, it is retried and comes back.
    void theStudentsStreamShowsAndComesBack()
    {
        const QString url = m_rtmp.url() + "/student";
        auto publisher = mediatest::PublishPattern(url);
        QVERIFY(publisher);
        VideoChatItemWrap wrap(m_source);
        wrap.SetRetryUnitMs(2000);   // room for the publisher to come back
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rtmp.folder() + "/record/student.flv").size() > 20000, 15000);
        wrap.ConnectRtmp(url);
        wrap.DockAndCloseVideo();
        wrap.OpenVideo();
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(m_source), 640u, 20000);
        QCOMPARE(obs_source_get_height(m_source), 360u);

        // The first bar of the colour bars (light grey) at the left of the docked picture.
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        mediatest::Rgb rgb;
        const auto grey = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0xc0, 0xc0, 0xc0, 40); };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(int(ovi.base_width) - 320 + 10, int(ovi.base_height) - 214 + 50, grey, rgb),
                 qPrintable(QString("%1 %2 %3").arg(rgb.r).arg(rgb.g).arg(rgb.b)));

        m_closed.count = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Reconnect Speaking Rtmp code: -1"));
        publisher.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_closed.count.load() >= 1, 20000);
        QCOMPARE(m_closed.last.load(), -1);
        // Back within the first wait, now a red picture.
        publisher = mediatest::PublishPattern(url, "color=c=red:size=640x360:rate=30");
        QVERIFY(publisher);
        const auto red = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0xff, 0, 0, 60); };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(int(ovi.base_width) - 320 + 10, int(ovi.base_height) - 214 + 50, red, rgb),
                 qPrintable(QString("closed %1 times, last %2, retry %3")
                                                                 .arg(m_closed.count.load()).arg(m_closed.last.load()).arg(wrap.RetryCount())));
        wrap.DisconnectRtmp();
    }

private:
    mediatest::RtmpServer m_rtmp;
    QWidget m_frame;
    OBSBasic *m_engine = nullptr;
    QTemporaryDir m_cache;
    SceneItem *m_item = nullptr;
    OBSSource m_source;
    mediatest::RtmpClosedLog m_closed;
};

VOREN_ENGINE_TEST_MAIN(TestVideoChat)
#include "tst_videochat.moc"
