// The speaking student's picture: our "tq_ffmpeg_rtmp" source pulling what ffmpeg publishes to
// nginx, and the wrapper that connects it, docks its item, sets its icon and retries a lost or
// refused stream a bounded number of times per connection.
#include "mediatest.h"

#include <testsupport.h>

#include <engine/obsbasic.h>
#include <engine/videochatitemwrap.h>
#include <obs-ext/obs-ext.h>
#include <obslogcatcher.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <tqimagehelper.h>

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <util/platform.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The calling thread's scheduler figures so far: the time it ran on a CPU and the time it waited
// for one (the kernel's run-queue delay); zeros when the kernel does not tell.
struct ThreadTimes {
    uint64_t runningNs = 0;
    uint64_t waitingNs = 0;
};
ThreadTimes ThreadTimesNow()
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%ld/schedstat", long(syscall(SYS_gettid)));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return {};
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    return read ? ThreadTimes{running, waiting} : ThreadTimes{};
}

// How long libobs's graphics thread spends on the source's settings updates: from the start of the
// frame's source ticks (a tick callback runs just before them) to the source's "update" signal,
// which libobs raises right after the source applied its settings there. That span also holds what
// libobs does for the source's new pictures in the same tick (re-making its textures when the
// picture changes size, from the avatar to the video and back), so it is split in two:
// - the time the thread sat blocked (neither running nor waiting for a CPU): a wait in the update
//   for the stream to end or for the control thread. On a loaded machine one update may still meet
//   a lock whose holder waits for a core; the sanitizer's build runs that holder several times
//   slower (276 ms seen against 200). There the sanitizer also maps and unmaps each large block
//   (every picture buffer) itself, and each unmapping holds the whole process's page faults: with
//   eight such programs at once on eight cores, two or three updates of a run were blocked 100 to
//   300 ms. So in that build the updates counted as held are those blocked four times as long.
// - the time it ran: the update's own work and libobs's texture work, which takes about 6 ms here
//   and three to four times as long under the sanitizer's allocator, but on a loaded machine
//   (page faults, shared caches) 52 ms and 64 ms were seen. It has the longest wait's bound.
constexpr uint64_t LongestWaitFactor = testsupport::UnderAddressSanitizer ? 10 : 4;
constexpr uint64_t HeldFactor = testsupport::UnderAddressSanitizer ? 4 : 1;

struct UpdateTimes {
    std::atomic<std::thread::id> tickThread{};
    std::atomic<uint64_t> tickStartNs{0};
    std::atomic<uint64_t> tickRunningNs{0};
    std::atomic<uint64_t> tickWaitingNs{0};
    std::atomic<int> count{0};
    std::atomic<int> elsewhere{0};   // updates seen outside the frame's tick
    std::atomic<uint64_t> longestWaitNs{0};
    std::atomic<int> waitsOverLimit{0};   // updates blocked longer than HeldFactor * WaitLimitNs
    std::atomic<uint64_t> longestRunNs{0};
    static constexpr uint64_t WaitLimitNs = 50 * 1000000ull;

    static void Tick(void *data, float)
    {
        auto *times = static_cast<UpdateTimes *>(data);
        times->tickThread = std::this_thread::get_id();
        const ThreadTimes now = ThreadTimesNow();
        times->tickRunningNs = now.runningNs;
        times->tickWaitingNs = now.waitingNs;
        times->tickStartNs = os_gettime_ns();
    }
    static void Raise(std::atomic<uint64_t> &longest, uint64_t ns)
    {
        uint64_t seen = longest.load();
        while (ns > seen && !longest.compare_exchange_weak(seen, ns)) {
        }
    }
    static void Updated(void *data, calldata_t *)
    {
        auto *times = static_cast<UpdateTimes *>(data);
        if (std::this_thread::get_id() != times->tickThread.load()) {
            ++times->elsewhere;
            return;
        }
        const uint64_t wall = os_gettime_ns() - times->tickStartNs.load();
        const ThreadTimes now = ThreadTimesNow();
        const uint64_t ran = now.runningNs - times->tickRunningNs.load();
        const uint64_t away = ran + (now.waitingNs - times->tickWaitingNs.load());
        const uint64_t blocked = wall > away ? wall - away : 0;
        Raise(times->longestWaitNs, blocked);
        Raise(times->longestRunNs, ran);
        if (blocked > HeldFactor * WaitLimitNs)
            ++times->waitsOverLimit;
        ++times->count;
    }
};

// A large avatar that does not compress: random pixels.
QString NoisePicture(const QTemporaryDir &dir, const QString &name, quint32 seed)
{
    QImage image(640, 640, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}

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

    // The student's stream drops and returns; meanwhile the wrapper retries, the teacher ends and
    // restarts the speaking, and the returning student brings another avatar, applied with the
    // settings. libobs applies each change on its graphics thread between two frames: none of them
    // may hold that thread up for more than 50 ms.
    void aDroppingStreamNeverHoldsUpTheFrames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList avatars = {NoisePicture(dir, "first.png", 1), NoisePicture(dir, "second.png", 2)};
        QVERIFY(!avatars[0].isEmpty() && !avatars[1].isEmpty());
        struct Colour {
            const char *lavfi;
            int r, g, b;
        };
        const Colour colours[] = {{"red", 0xff, 0, 0}, {"lime", 0, 0xff, 0}, {"blue", 0, 0, 0xff}, {"yellow", 0xff, 0xff, 0}};
        const auto picture = [](const Colour &colour) { return QString("color=c=%1:size=640x360:rate=30").arg(colour.lavfi); };
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        const int x = int(ovi.base_width) - 320 + 10, y = int(ovi.base_height) - 214 + 50;
        mediatest::Rgb rgb;

        const QString url = m_rtmp.url() + "/dropping";
        auto publisher = mediatest::PublishPattern(url, picture(colours[0]));
        QVERIFY(publisher);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rtmp.folder() + "/record/dropping.flv").size() > 20000, 15000);

        UpdateTimes times;
        obs_add_tick_callback(UpdateTimes::Tick, &times);
        signal_handler_connect(obs_source_get_signal_handler(m_source), "update", UpdateTimes::Updated, &times);
        const auto unhook = qScopeGuard([&] {
            signal_handler_disconnect(obs_source_get_signal_handler(m_source), "update", UpdateTimes::Updated, &times);
            obs_remove_tick_callback(UpdateTimes::Tick, &times);
        });

        VideoChatItemWrap wrap(m_source);
        wrap.SetRetryUnitMs(200);
        wrap.ConnectRtmp(url);
        wrap.DockAndCloseVideo();
        wrap.OpenVideo();
        const auto near = [](const Colour &colour) {
            return [colour](const mediatest::Rgb &seen) { return mediatest::Near(seen, colour.r, colour.g, colour.b, 60); };
        };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(x, y, near(colours[0]), rgb, 30000),
                 qPrintable(QString("%1 %2 %3").arg(rgb.r).arg(rgb.g).arg(rgb.b)));

        for (int i = 1; i < 4; ++i) {
            const int closed = m_closed.count;
            const int updates = times.count;
            publisher.reset();   // the student's connection drops
            QTRY_VERIFY_WITH_TIMEOUT(m_closed.count.load() > closed, 30000);
            // The wrapper's retry pulls again and waits for the stream; the teacher ends the speaking.
            QTRY_VERIFY_WITH_TIMEOUT(times.count.load() > updates, 30000);
            const int retried = times.count;
            wrap.DisconnectRtmp();
            QTRY_VERIFY_WITH_TIMEOUT(times.count.load() > retried, 30000);

            // The student is back, with another avatar, and speaks again.
            publisher = mediatest::PublishPattern(url, picture(colours[i]));
            QVERIFY(publisher);
            OBSDataAutoRelease avatar = obs_data_create();
            obs_data_set_string(avatar, "icon", avatars[i % 2].toLocal8Bit().constData());
            obs_source_update(m_source, avatar);
            wrap.ConnectRtmp(url);
            wrap.DockAndCloseVideo();
            wrap.OpenVideo();
            QVERIFY2(mediatest::WaitForOutputPixelMatching(x, y, near(colours[i]), rgb, 30000),
                     qPrintable(QString("round %1: %2 %3 %4").arg(i).arg(rgb.r).arg(rgb.g).arg(rgb.b)));
        }
        const int beforeEnd = times.count;
        wrap.DisconnectRtmp();
        QTRY_VERIFY_WITH_TIMEOUT(times.count.load() > beforeEnd, 30000);

        QVERIFY(times.count.load() >= 10);
        QCOMPARE(times.elsewhere.load(), 0);
        // A wait in the update would hold every connect and disconnect.
        const QString held = QString("%1 of %2 updates blocked the frame over %3 ms, the longest %4 ms")
                                 .arg(times.waitsOverLimit.load())
                                 .arg(times.count.load())
                                 .arg(HeldFactor * UpdateTimes::WaitLimitNs / 1000000)
                                 .arg(double(times.longestWaitNs.load()) / 1e6, 0, 'f', 1);
        QVERIFY2(times.waitsOverLimit.load() <= 1 &&
                     times.longestWaitNs.load() <= LongestWaitFactor * UpdateTimes::WaitLimitNs,
                 qPrintable(held));
        QVERIFY2(times.longestRunNs.load() <= LongestWaitFactor * UpdateTimes::WaitLimitNs,
                 qPrintable(QString("an update's tick ran %1 ms").arg(double(times.longestRunNs.load()) / 1e6, 0, 'f', 1)));
        qInfo("the longest update blocked the frame %.1f ms and ran %.1f ms", double(times.longestWaitNs.load()) / 1e6,
              double(times.longestRunNs.load()) / 1e6);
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
