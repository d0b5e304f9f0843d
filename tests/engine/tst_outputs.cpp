// The simple output with libobs running: encoder settings from the profile, the AAC bitrate map,
// a real stream of a composed scene to nginx's RTMP module, a failed connection, recordings to the
// configured folder, and both outputs at once.
#include <mediatest.h>
#include <obslogcatcher.h>

#include <engine/aacbitrates.h>
#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <engine/simpleoutput.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>

namespace {

// The address is put in as it is, so it must need no JSON escaping. The key "lesson" is also the
// name the server's recording is looked up by later, as record/lesson.flv, so the two must change
// together.
QByteArray ServiceJson(const QString &server)
{
    return QString("{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"%1\",\"key\":\"lesson\"}}")
        .arg(server)
        .toUtf8();
}

// Closes the next modal box and keeps its title and text.
struct BoxCatcher {
    QString title, text;
    // Call this before the call that opens the box: a modal box blocks its caller, and the timer
    // then fires from the box's own event loop. The timer holds a plain pointer to this catcher,
    // so the catcher must live until a box has been closed.
    void arm()
    {
        QTimer::singleShot(50, qApp, [this] { poll(); });
    }
    // Asks again every 50 ms until the active modal widget is a QMessageBox. Another kind of modal
    // widget is left open and the polling goes on. The texts are read before accept() closes the
    // box.
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            arm();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        box->accept();
    }
};

// A folder that takes at most `bytes`: a small tmpfs where the test may mount one (as root), else
// the process's file-size limit (writes past it fail instead of raising SIGXFSZ). Undone on
// destruction.
class FullFolder {
public:
    // Leaves exactly one kind of limit in force, or none if both ways fail, so a caller has to
    // check isValid() before relying on it. With 1536 * 1024 bytes the mount option reads
    // "size=1572864".
    explicit FullFolder(qint64 bytes)
    {
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(bytes), "tmpfs", m_dir.path()});
        // waitForFinished() is also false when mount cannot be started at all, so a system without
        // the command falls through to the process limit just like a refused mount.
        m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (m_mounted)
            return;
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // The signal must be ignored before the limit is set: its default action ends the process
        // at the first write past the limit, while with SIG_IGN that write just returns an error.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit keeps its old value, so the destructor
        // can raise the soft one again without privileges.
        const rlimit limit{rlim_t(bytes), m_previous.rlim_max};
        m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // This body runs before m_dir is destroyed, so the tmpfs is detached before QTemporaryDir
    // removes the folder. The lazy unmount (-l) also works while a file in it is still open.
    ~FullFolder()
    {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_dir.path()});
        if (m_limited) {
            // The limit goes back first and the handler second, so there is no moment with the
            // small limit in force and the signal's former action restored.
            setrlimit(RLIMIT_FSIZE, &m_previous);
            std::signal(SIGXFSZ, m_previousHandler);
        }
    }
    // Both parts count: the temporary folder exists, and one of the two limits is really in force.
    // Without a limit a recording would simply go on and the full-disk case would wait in vain.
    bool isValid() const { return m_dir.isValid() && (m_mounted || m_limited); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// A recording's name: its second, and " (n)" for a later one of the same second.
const QRegularExpression DatedRecordingName("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}( \\(\\d+\\))?\\.mp4$");

// The recording has the encoders' video and audio streams.
void VerifyPlays(const QString &path)
{
    const QStringList streams = mediatest::ProbeStreams(path);
    // The frame rate of 25/1 is what the frame counts in the cases rest on: 25 frames are one
    // second of video, 50 are two. A failed check leaves just this helper; the calling case is
    // marked as failed but runs on.
    QVERIFY2(streams.contains("video h264 1280x720 25/1"), qPrintable(path + ": " + streams.join("; ")));
    QVERIFY2(streams.contains("audio aac 44100 2"), qPrintable(path + ": " + streams.join("; ")));
}

} // namespace

// One engine serves every case, and Qt Test runs the slots in the order they are declared. A case
// therefore has to wait until its outputs are idle and take its config values back before it ends,
// or the next one starts from a foreign state. The service file also carries over: a case that
// streams uses the service last written and loaded with InitService().
class TestOutputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The recording program that gets killed starts no server: nothing of it may outlive it.
        if (qEnvironmentVariableIsEmpty("VOREN_TEST_RECORD_UNTIL_KILLED")) {
            QString error;
            QVERIFY2(m_server.start(&error), qPrintable(error));
        }
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url())));
        m_engine = new OBSBasic;
        m_engine->SetMainWidget(&m_frame);
        m_engine->Init();

        // A composed scene of stock sources: a colour background and a smaller tile on top.
        SceneBase *scene = SceneManage::Instance()->CurrentScene();
        // Both sources are 16:9 like the 1280x720 picture the streams are checked for: 640x360
        // enlarged to the canvas, and 320x180 for the tile. The tile is added second.
        SceneItem *background = scene->AddItem("background", "");
        background->BindSource(mediatest::ColorSource("bg", 0xff2040c0, 640, 360));
        background->FitToCanvas();
        SceneItem *tile = scene->AddItem("defaultCamera", "");
        tile->BindSource(mediatest::ColorSource("tile", 0xffe0e020, 320, 180));
        tile->PlaceAtTopRight();
    }

    void cleanupTestCase()
    {
        // The scene goes first, while the engine it was built under still exists. m_frame and
        // m_server are members, so they outlive the engine deleted here.
        SceneManage::Instance()->Clear();
        delete m_engine;
    }

    void encoderSettingsFromTheDefaultProfile()
    {
        // Outputs() gives the general output handler, while the encoders are reached through
        // SimpleOutput. The cast yields null for another handler, hence the check before its first
        // use.
        auto *output = dynamic_cast<SimpleOutput *>(m_engine->Outputs());
        QVERIFY(output);
        QCOMPARE(QString(obs_output_get_name(output->StreamOutput())), QString("simple_stream"));
        QCOMPARE(QString(obs_output_get_name(output->RecordOutput())), QString("simple_file_output"));
        QCOMPARE(QString(obs_encoder_get_name(output->VideoEncoder())), QString("simple_h264"));
        QCOMPARE(QString(obs_encoder_get_name(output->AudioEncoder())), QString("simple_aac"));
        QCOMPARE(QString(obs_encoder_get_id(output->AudioEncoder())), QString("libfdk_aac"));
        output->Update();
        // obs_encoder_get_settings() hands out a reference of its own, so each call is paired with
        // obs_data_release(), and the settings are fetched again after the next Update().
        obs_data_t *video = obs_encoder_get_settings(output->VideoEncoder());
        QCOMPARE(obs_data_get_int(video, "bitrate"), 500ll);
        QCOMPARE(obs_data_get_int(video, "keyint_sec"), 1ll);
        QCOMPARE(obs_data_get_bool(video, "cbr"), false);
        QCOMPARE(obs_data_get_bool(video, "use_bufsize"), false);
        // obs_data_has_user_value() tells a value that was set from a mere default. Comparing the
        // strings would not show whether Update() had written a preset without UseAdvanced.
        QVERIFY(!obs_data_has_user_value(video, "preset"));
        QVERIFY(!obs_data_has_user_value(video, "x264opts"));
        obs_data_release(video);
        obs_data_t *audio = obs_encoder_get_settings(output->AudioEncoder());
        QCOMPARE(obs_data_get_int(audio, "bitrate"), 64ll);
        obs_data_release(audio);

        config_set_bool(m_engine->Config(), "SimpleOutput", "UseAdvanced", true);
        config_set_string(m_engine->Config(), "SimpleOutput", "x264Settings", "bframes=0");
        // The config change reaches the encoder through Update(), so this call is what the checks
        // below depend on. The case sets no preset itself: "veryfast" has to come from the
        // profile's defaults once UseAdvanced is on.
        output->Update();
        video = obs_encoder_get_settings(output->VideoEncoder());
        QCOMPARE(QString(obs_data_get_string(video, "preset")), QString("veryfast"));
        QCOMPARE(QString(obs_data_get_string(video, "x264opts")), QString("bframes=0"));
        obs_data_release(video);
        // Removing the user's values lets the config defaults show through again. Setting them to
        // false or an empty string would leave explicit values behind for the later cases.
        config_remove_value(m_engine->Config(), "SimpleOutput", "UseAdvanced");
        config_remove_value(m_engine->Config(), "SimpleOutput", "x264Settings");
    }

    void aacBitrateMap()
    {
        const AACBitrateMap &map = GetAACEncoderBitrateMap();
        QCOMPARE(int(map.size()), 10);   // 32 to 320 in steps of 32
        QCOMPARE(QString(GetAACEncoderForBitrate(64)), QString("libfdk_aac"));
        // 48 is no multiple of 32 and so has no entry in the map. The lookup answers null instead
        // of picking a neighbour such as 32 or 64.
        QVERIFY(!GetAACEncoderForBitrate(48));
        OBSEncoder encoder;
        std::string id;
        // A bitrate without an encoder must fail cleanly: the call returns false and leaves both
        // out parameters empty, so a caller cannot end up with an id but no encoder.
        QVERIFY(!CreateAACEncoder(encoder, id, 48, "none", 0));
        QVERIFY(id.empty() && !encoder);
    }

    void aacBitratesFromAProperty_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("expected");
        // The upper bound belongs to the range: 32, 48 and then 64 itself.
        QTest::newRow("32 to 64 by 16") << 32 << 64 << 16 << QList<int>({32, 48, 64});
        QTest::newRow("step 0 counts as 1") << 8 << 10 << 0 << QList<int>({8, 9, 10});
        // A step of -4 must not run downwards or forever. Like 0 it is taken as 1, which gives 8
        // and 9.
        QTest::newRow("negative step") << 8 << 9 << -4 << QList<int>({8, 9});
        // The next value would be 2147483646 + 2 = 2147483648, one past the largest int. The walk
        // has to end before that addition overflows, so a single entry remains.
        QTest::newRow("near the int limit") << 2147483646 << 2147483647 << 2 << QList<int>({2147483646});
    }
    void aacBitratesFromAProperty()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, step);
        QFETCH(QList<int>, expected);
        obs_properties_t *properties = obs_properties_create();
        obs_property_t *bitrate = obs_properties_add_int(properties, "bitrate", "Bitrate", min, max, step);
        AACBitrateMap map;
        AddAACBitrates(map, bitrate, "libfdk_aac");
        // The properties are destroyed before the map is read, so the entries must not depend on
        // the property they were made from.
        obs_properties_destroy(properties);
        QList<int> keys;
        for (const auto &entry : map)
            keys << entry.first;
        // The lists are compared in order too, so the map has to be walked from the lowest bitrate
        // to the highest.
        QCOMPARE(keys, expected);
    }

    void aacBitrateListsAndLog()
    {
        obs_properties_t *properties = obs_properties_create();
        obs_property_t *list =
            obs_properties_add_list(properties, "bitrate", "Bitrate", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
        // A list property gives one entry per item instead of a range with a step: 96 and 128 go
        // in, and nothing between them.
        obs_property_list_add_int(list, "96", 96);
        obs_property_list_add_int(list, "128", 128);
        AACBitrateMap map;
        AddAACBitrates(map, list, "libfdk_aac");
        obs_property_t *strings =
            obs_properties_add_list(properties, "other", "Other", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
        // A list of strings holds no bitrate numbers and must add nothing. The size check below
        // still finds the two entries of the integer list, and the log text does not mention
        // "ignored".
        AddAACBitrates(map, strings, "ignored");
        obs_properties_destroy(properties);
        QCOMPARE(int(map.size()), 2);
        // The bitrate is padded to three places, so 96 gets a leading blank and lines up with 128.
        // One arg() call fills both places marked %1 with the same display name.
        const QString expected = QString("AAC encoder bitrate mapping:\n\t 96 kbit/s: '%1' (libfdk_aac)\n\t128 kbit/s: '%1' (libfdk_aac)")
                                     .arg(obs_encoder_get_display_name("libfdk_aac"));
        QCOMPARE(QString::fromStdString(DescribeAACBitrateMap(map)), expected);
    }

    void recordingPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // The three folders show the rule for joining: a slash is added when the folder ends in
        // neither separator, and a slash or backslash already there is kept without a second one.
        QTest::newRow("no separator") << "/tmp/videos" << "/tmp/videos/2016-03-07 09-05-01.mp4";
        QTest::newRow("slash") << "/tmp/videos/" << "/tmp/videos/2016-03-07 09-05-01.mp4";
        QTest::newRow("backslash") << "D:\\videos\\" << "D:\\videos\\2016-03-07 09-05-01.mp4";
    }
    void recordingPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(SimpleOutput::RecordingPath(folder.toStdString(), "2016-03-07 09-05-01.mp4")),
                 expected);
    }

    void failedConnectionStopsWithItsCode()
    {
        // The port is free, so nothing listens on it and the connection is refused by the local
        // machine, without any outside network.
        const quint16 closed = testsupport::freeLoopbackPort();
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(QString("rtmp://127.0.0.1:%1/live").arg(closed))));
        // Writing the file is not enough: InitService() makes the engine take the new service. The
        // cases that change the address do both, in this order.
        QVERIFY(m_engine->InitService());
        QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        m_engine->StartStreaming();
        // QSignalSpy::wait() needs the signal to arrive during the wait; one emitted before it
        // would not count. That fits here because the connection's failure is reported later,
        // through the event loop.
        QVERIFY(stopped.wait(60000));
        QCOMPARE(stopped.at(0).at(0).toInt(), int(OBS_OUTPUT_CONNECT_FAILED));
        // A connection that never came up must not be announced as started, so the stop report is
        // the sole outcome the user interface gets to see.
        QCOMPARE(started.count(), 0);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        QVERIFY(!m_engine->StreamingActive());
    }

    void streamsToAnRtmpServer()
    {
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url())));
        // The case before this one left the engine with a dead address, so the service is set back
        // to the real server first.
        QVERIFY(m_engine->InitService());
        QSignalSpy initializing(m_engine, &OBSBasic::StreamingInitialize);
        QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        m_engine->StartStreaming();
        // The signal is checked without any wait, so StartStreaming() has to emit it before it
        // returns. The started signal, in contrast, comes after the connection is up.
        QCOMPARE(initializing.count(), 1);
        QVERIFY(started.wait(60000));
        QVERIFY(m_engine->StreamingActive());

        m_engine->StartStreaming();   // already streaming: nothing happens
        QCOMPARE(initializing.count(), 1);
        QCOMPARE(m_engine->Outputs()->ActiveCount(), 1);

        // two seconds of video on the way to the server
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine->Outputs()->StreamOutput()) >= 50, 60000);
        m_engine->StopStreaming();
        QVERIFY(stopped.wait(60000));
        QCOMPARE(stopped.at(0).at(0).toInt(), 0);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        // The stop report and the end of streaming are two steps. The case waits for the second as
        // well, since the next case expects a free output.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 30000);

        // nginx names the recording after the stream key, which is the "lesson" from
        // ServiceJson().
        const QString recorded = m_server.folder() + "/record/lesson.flv";
        // The server is a process of its own and may write the end of the file after the client
        // has stopped. The size is therefore polled, and the file is probed once it holds enough
        // to be recognised.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorded).size() > 10000, 30000);
        const QStringList streams = mediatest::ProbeStreams(recorded);
        QVERIFY2(streams.contains("video h264 1280x720 25/1"), qPrintable(streams.join("; ")));
        QVERIFY2(streams.contains("audio aac 44100 2"), qPrintable(streams.join("; ")));
    }

    // A start asked right after a stop, while libobs still releases the output: at once after the
    // stop request, and from the stop report itself (as the lecture window's button does). Each
    // start is taken and streams to the server; none blocks the caller.
    void startRightAfterAStopStreams()
    {
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url())));
        QVERIFY(m_engine->InitService());
        QSignalSpy initializing(m_engine, &OBSBasic::StreamingInitialize);
        QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        m_engine->StartStreaming();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 60000);
        // Being active alone would not show that pictures flow, so the stream must also have sent
        // 25 frames, one second of video. waitFor() gives up after 60 seconds, and the caller then
        // reports the round.
        const auto streamsFrames = [this] {
            return testsupport::waitFor([this] {
                return m_engine->StreamingActive() && obs_output_get_total_frames(m_engine->Outputs()->StreamOutput()) >= 25;
            }, 60000);
        };
        // The slot below reads this through a reference, so one connection serves both kinds of
        // round. While it is false the slot does nothing.
        bool onReport = false;
        const QMetaObject::Connection restart = connect(m_engine, &OBSBasic::StreamingStoped, this, [&] {
            if (!onReport)
                return;
            QElapsedTimer call;
            call.start();
            m_engine->StartStreaming();
            // A failed check in here returns from the lambda, not from the case. It still marks
            // the case as failed.
            QVERIFY(call.elapsed() < 500);
        });
        // Odd rounds ask for the start right after the stop, even rounds from the stop report. In
        // round 1 the started count goes from 1 to 2 and in round 4 from 4 to 5, which is why
        // round + 1 is expected below.
        for (int round = 1; round <= 4; ++round) {
            QVERIFY2(streamsFrames(), qPrintable(QString("round %1").arg(round)));
            // Set before StopStreaming(), since the report it steers may come at any time after
            // that call.
            onReport = round % 2 == 0;
            const int starts = initializing.count();
            const int stops = stopped.count();
            QElapsedTimer call;
            call.start();
            m_engine->StopStreaming();
            if (!onReport)
                m_engine->StartStreaming();
            QVERIFY(call.elapsed() < 500);
            // In an odd round the start has already been taken here, although the old stream has
            // not reported its stop. In an even round nobody has asked yet, so the count must be
            // unchanged; it rises with the report.
            QCOMPARE(initializing.count(), onReport ? starts : starts + 1);   // the start is taken
            QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), stops + 1, 60000);
            QCOMPARE(stopped.last().at(0).toInt(), 0);
            QCOMPARE(initializing.count(), starts + 1);
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), round + 1, 60000);
        }
        // Round 4 leaves onReport true, so the slot would answer the final stop below with yet
        // another stream. It also refers to local variables and must not outlive them.
        disconnect(restart);
        QVERIFY(streamsFrames());
        QCOMPARE(stopped.count(), 4);   // no start was refused or given up

        m_engine->StopStreaming();
        QVERIFY(stopped.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->Outputs()->ActiveCount(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 30000);
    }

    // A stream whose output is released only after the wait for it (a 25 s delay drains after the
    // stop): its pending start is given up once, with an error report, and a start asked from
    // that report waits for the release in its turn and streams, as a teacher's next click on the
    // class button would. It is never refused at once again and again.
    void startAskedFromAnOverdueReportWaitsItsTurn()
    {
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url())));
        QVERIFY(m_engine->InitService());
        QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        obs_output_t *output = m_engine->Outputs()->StreamOutput();
        constexpr int DelaySec = 25;   // well past the engine's wait for a release
        // The delay is set while the output is idle, before the start it is meant for. It makes
        // the output hold back 25 seconds of stream, which still have to go out after a stop.
        obs_output_set_delay(output, DelaySec, 0);
        // The output belongs to the engine and is used again by later cases, so the delay is taken
        // off on every way out, a failed check included.
        const auto noDelay = qScopeGuard([output] { obs_output_set_delay(output, 0, 0); });
        m_engine->StartStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1 && m_engine->StreamingActive(), 60000);
        bool askedAgain = false;
        // Two reports are expected: first a failure for the pending start that was given up, then
        // success for the drained stream. The flag limits the slot to one new start, so a second
        // refusal shows up as an extra report instead of an endless loop.
        const QMetaObject::Connection restart = connect(m_engine, &OBSBasic::StreamingStoped, this, [&](int code) {
            if (code != OBS_OUTPUT_SUCCESS && !askedAgain) {
                askedAgain = true;
                m_engine->StartStreaming();
            } else if (code == OBS_OUTPUT_SUCCESS) {
                obs_output_set_delay(output, 0, 0);   // drained: the next stream goes without
            }
        });
        // The slot holds references to askedAgain and output. This guard is destroyed before both
        // of them, and it also disconnects when a check fails and returns early.
        const auto disconnectRestart = qScopeGuard([&restart] { disconnect(restart); });
        QElapsedTimer sinceStop;
        sinceStop.start();
        m_engine->StopStreaming();
        m_engine->StartStreaming();   // waits: the output drains its delay
        QTRY_VERIFY_WITH_TIMEOUT(askedAgain, 60000);
        // The give-up has to come before the 25 seconds are over. Otherwise the output might
        // already have been free, and the case would not have tested an overdue release.
        QVERIFY2(sinceStop.elapsed() < DelaySec * 1000, qPrintable(QString("given up after %1 ms").arg(sinceStop.elapsed())));
        // The start asked from the report streams once the output is free, with only the drained
        // stream's own report between.
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2 || stopped.count() > 2, 60000);
        // The wait above also ends at a third report, so a wrong sequence fails quickly, and the
        // message lists every code in the order it came.
        QStringList codes;
        for (const QList<QVariant> &report : stopped)
            codes << QString::number(report.at(0).toInt());
        QVERIFY2(stopped.count() == 2 && stopped.last().at(0).toInt() == OBS_OUTPUT_SUCCESS, qPrintable(codes.join(", ")));
        QCOMPARE(started.count(), 2);
        // At least 24 seconds must have passed: the 25 of the delay less one second of tolerance.
        // A shorter time would mean that the new stream began before the old one had drained.
        QVERIFY(sinceStop.elapsed() >= DelaySec * 1000 - 1000);   // not before the delay had drained
        m_engine->StopStreaming();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 3, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 30000);
    }

    // The same for a recording: a start asked at once after a stop, mostly in the same second,
    // makes a second file, and both play.
    void recordingStartRightAfterAStop()
    {
        QTemporaryDir folder;
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine->Outputs()->RecordOutput()) >= 25, 60000);
        m_engine->StopRecording();
        // There is no wait between stop and start on purpose. The start has to be remembered until
        // the output is free, and the file of the first recording has to be finished before that.
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2, 30000);
        // RecordingActive() is part of the condition because a frame count alone could still
        // belong to the first recording.
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->RecordingActive() &&
                                     obs_output_get_total_frames(m_engine->Outputs()->RecordOutput()) >= 25, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->Outputs()->ActiveCount(), 0, 30000);
        const QStringList files = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        for (const QString &file : files) {
            // The pattern also allows " (2)", since both starts may fall into the same second.
            // With different seconds neither name has a number.
            QVERIFY2(DatedRecordingName.match(file).hasMatch(), qPrintable(file));
            VerifyPlays(folder.path() + "/" + file);
        }
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    // Whatever second the recording starts in, a recording of that name is there already (one
    // started in the same second): the new one gets " (2)", and the earlier ones stay whole.
    void aRecordingNeverReplacesOneOfTheSameName()
    {
        QTemporaryDir folder;
        // The exact second of the start cannot be known beforehand, so the names for the seconds
        // around now are taken. The prefix ends in a slash because the names are appended to it
        // directly.
        const QStringList earlier = testsupport::takeDatedNamesAroundNow(folder.path() + "/", ".mp4");
        QVERIFY(!earlier.isEmpty());
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine->Outputs()->RecordOutput()) >= 25, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QCOMPARE(m_engine->LastRecordingStopCode(), OBS_OUTPUT_SUCCESS);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);

        QVERIFY(testsupport::holdTheirPaths(earlier));
        QStringList added;
        // The comparison uses full paths, as the names taken before were built from the folder's
        // path. What is left must be the one new file.
        for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files))
            if (!earlier.contains(file.filePath()))
                added << file.fileName();
        QCOMPARE(added.size(), 1);
        // Two checks in one: the number is 2, the first that is free, and the part before it is
        // still a proper date and time.
        QVERIFY2(added.at(0).endsWith(" (2).mp4") && DatedRecordingName.match(added.at(0)).hasMatch(),
                 qPrintable(added.at(0)));
        VerifyPlays(folder.path() + "/" + added.at(0));
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    // The recording output itself never writes into a file that holds something, even when it is
    // given that path: it fails to start and leaves the file as it was.
    void theRecordingOutputLeavesAFileThatHoldsSomething()
    {
        QTemporaryDir folder;
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();   // sets the output up with its encoders
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);

        // This name is outside the dated pattern and is handed to the output directly. The search
        // for a free name in SimpleOutput is thereby bypassed, and the output's own check is what
        // gets tested.
        const QString taken = folder.path() + "/lesson.mp4";
        const QByteArray content("an earlier lesson");
        QFile file(taken);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        obs_output_t *output = m_engine->Outputs()->RecordOutput();
        obs_data_t *settings = obs_data_create();
        obs_data_set_string(settings, "path", taken.toUtf8().constData());
        obs_output_update(output, settings);
        obs_data_release(settings);
        testsupport::ObsLogCatcher log;
        // The refusal has to be immediate, as the return value of the start. The log is caught
        // from just before this call, so the one matching line belongs to it.
        QVERIFY(!obs_output_start(output));
        QCOMPARE(log.matching("the file is not empty").size(), 1);
        QCOMPARE(testsupport::readFile(taken), content);
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    // A start that fails once the recording's file is reserved (the video encoder refuses to open
    // with a level x264 does not know) leaves no empty file in the recording folder; the next
    // start records.
    void aFailedStartLeavesNoEmptyFile()
    {
        QTemporaryDir folder;
        config_t *config = m_engine->Config();
        config_set_string(config, "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        config_set_bool(config, "SimpleOutput", "UseAdvanced", true);
        config_set_string(config, "SimpleOutput", "x264Settings", "level=99");
        // New encoders: one an earlier case left opened (a start the output refused) is not opened again.
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive() && !m_engine->StreamingActive(), 30000);
        // Must come before the pointer below is fetched, because it sets up the outputs anew. It
        // is called once both outputs are idle, so nothing is running while they are replaced.
        m_engine->ResetOutputs();
        auto *output = dynamic_cast<SimpleOutput *>(m_engine->Outputs());
        QVERIFY(output);
        // The guard keeps the pointer from above, so the outputs must not be reset again within
        // this case. It covers the early returns; at a normal end its second removal finds nothing
        // left to undo.
        auto restore = qScopeGuard([config, output] {
            for (const char *key : {"FilePath", "UseAdvanced", "x264Settings"})
                config_remove_value(config, "SimpleOutput", key);
            // The encoder keeps what it was given last; the other cases start from its defaults.
            obs_data_t *video = obs_encoder_get_settings(output->VideoEncoder());
            obs_data_erase(video, "preset");
            obs_data_erase(video, "x264opts");
            obs_data_release(video);
        });
        // Hidden and system entries are listed too, so a leftover under a temporary or dotted name
        // would be found as well as an empty .mp4.
        auto entries = [&folder] {
            return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };

        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        // Called on the output itself rather than through the engine, because the test needs the
        // returned result.
        const bool startedAnyway = output->StartRecording();
        // Should the start succeed against expectation, the recording is stopped before the check
        // fails. The cases after this one would otherwise find the output busy.
        if (startedAnyway) {
            m_engine->StopRecording();
            QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        }
        QVERIFY(!startedAnyway);
        QCOMPARE(output->ActiveCount(), 0);
        QVERIFY(!m_engine->RecordingActive());
        QCOMPARE(entries(), QStringList());

        // Without this the next start would fail for the same reason. Clearing the config is not
        // enough, since the encoder still holds the level from the failed attempt; the two values
        // are erased there as well.
        config_remove_value(config, "SimpleOutput", "UseAdvanced");
        config_remove_value(config, "SimpleOutput", "x264Settings");
        obs_data_t *video = obs_encoder_get_settings(output->VideoEncoder());
        obs_data_erase(video, "preset");
        obs_data_erase(video, "x264opts");
        obs_data_release(video);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        // The spy has been listening since before the failed start, so a count of 1 also shows
        // that the failure was never announced as started.
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        const QStringList files = entries();
        QCOMPARE(files.size(), 1);
        QVERIFY2(DatedRecordingName.match(files.at(0)).hasMatch(), qPrintable(files.at(0)));
    }

    void recordsToTheConfiguredFolder_data()
    {
        QTest::addColumn<bool>("trailingSlash");
        QTest::newRow("folder") << false;
        QTest::newRow("folder/") << true;
    }
    void recordsToTheConfiguredFolder()
    {
        QFETCH(bool, trailingSlash);
        QTemporaryDir folder;
        const QString path = folder.path() + (trailingSlash ? "/" : "");
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", path.toUtf8().constData());
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        QVERIFY(m_engine->RecordingActive());
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine->Outputs()->RecordOutput()) >= 50, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        // libobs finishes the output after its stop signal; until then a new start is not taken
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);

        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // Stricter than DatedRecordingName: the folder is new and empty, so a number behind the
        // time would mean that a name was wrongly seen as taken.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}\\.mp4$").match(files.at(0)).hasMatch(),
                 qPrintable(files.at(0)));
        VerifyPlays(folder.path() + "/" + files.at(0));
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    // The disk fills up during a recording: the recording stops by itself with libobs's no-space
    // code, says so once in the log, and what was written plays.
    void aFullDiskStopsTheRecordingAndKeepsItPlayable()
    {
        // 1536 * 1024 is 1572864 bytes. That leaves room for a recording worth playing and still
        // fills up within the two minutes allowed below.
        FullFolder folder(1536 * 1024);
        QVERIFY(folder.isValid());
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        testsupport::ObsLogCatcher log;
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        // Nobody calls StopRecording() here; the stop has to come from the failed write. With
        // either kind of limit in FullFolder the same code is expected.
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 120000);
        QCOMPARE(m_engine->LastRecordingStopCode(), OBS_OUTPUT_NO_SPACE);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        // One line for the whole failure: the packets that follow the first failed write must not
        // each add their own.
        QCOMPARE(log.matching("[mp4 output] writing").size(), 1);
        QCOMPARE(log.matching("could not be written").size(), 0);

        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder.path() + "/" + files.at(0);
        // More than 262144 bytes must remain. A file cut back to its header would have the right
        // name and yet have lost the lesson.
        QVERIFY2(QFileInfo(file).size() > 256 * 1024, qPrintable(QString::number(QFileInfo(file).size())));
        const QStringList streams = mediatest::ProbeStreams(file);
        QVERIFY2(streams.contains("video h264 1280x720 25/1"), qPrintable(streams.join("; ")));
        QVERIFY2(streams.contains("audio aac 44100 2"), qPrintable(streams.join("; ")));
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");

        // A recording that ends normally reports success again.
        QTemporaryDir roomy;
        // The folder changes but FullFolder still exists. If it had to use the process limit, that
        // limit holds for this recording too, so the recording is stopped as soon as it has
        // started.
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", roomy.path().toUtf8().constData());
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2, 30000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 2, 30000);
        QCOMPARE(m_engine->LastRecordingStopCode(), OBS_OUTPUT_SUCCESS);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    // The program is killed (kill -9) while it records: the file keeps what reached the disk, and
    // it plays. The recording program is this test program again, running only this function with
    // the folder in its environment.
    void aKilledRecordingPlays()
    {
        // Parent and child both run this function. The variable tells them apart: it is set for
        // the child alone and holds the folder to record to.
        const QString childFolder = qEnvironmentVariable("VOREN_TEST_RECORD_UNTIL_KILLED");
        if (!childFolder.isEmpty()) {
            config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", childFolder.toUtf8().constData());
            m_engine->StartRecording();
            QTRY_VERIFY_WITH_TIMEOUT(m_engine->RecordingActive(), 30000);
            // The condition is never true, so the call just keeps the event loop running. If the
            // kill never comes, it gives up after 600000 ms, ten minutes, and the child ends by
            // itself.
            QVERIFY(testsupport::waitFor([] { return false; }, 600000));   // until killed
            return;
        }
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VOREN_TEST_RECORD_UNTIL_KILLED", folder.path());
        // Declared after the folder and so destroyed first: if a check below fails, QProcess ends
        // the child before its folder is removed.
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"aKilledRecordingPlays"});
        QVERIFY(child.waitForStarted(30000));
        // As long as there is not exactly one file the result is an empty QFileInfo, whose size is
        // 0, so the wait below simply goes on.
        auto recorded = [&folder] {
            const QFileInfoList files = QDir(folder.path()).entryInfoList(QDir::Files);
            return files.size() == 1 ? files.at(0) : QFileInfo();
        };
        // The wait also ends when the child does, so a child that fails early is noticed at once
        // instead of after two minutes. The next line then tells the two outcomes apart.
        QTRY_VERIFY_WITH_TIMEOUT(recorded().size() > 400 * 1024 || child.state() == QProcess::NotRunning, 120000);
        QCOMPARE(child.state(), QProcess::Running);
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        // CrashExit confirms that the signal ended the child. A normal exit would have let it
        // finish the file, and the probe below would show nothing about a kill.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList streams = mediatest::ProbeStreams(recorded().filePath());
        QVERIFY2(streams.contains("video h264 1280x720 25/1"), qPrintable(streams.join("; ")));
        QVERIFY2(streams.contains("audio aac 44100 2"), qPrintable(streams.join("; ")));
    }

    void missingFolderShowsTheBadPathBox()
    {
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", "/nonexistent/voren/videos");
        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        BoxCatcher box;
        box.arm();
        // Blocks until the catcher closes the box, so its title and text are filled in once the
        // call returns.
        QVERIFY(!m_engine->Outputs()->StartRecording());
        QCOMPARE(box.title, QString::fromUtf8(LocaleText("Output.BadPath.Title")));
        QCOMPARE(box.text, QString::fromUtf8(LocaleText("Output.BadPath.Text")));
        QVERIFY(box.title != "Output.BadPath.Title");   // a real text from the locale files
        QCOMPARE(m_engine->Outputs()->ActiveCount(), 0);
        // Gives a late signal time to arrive; the count of 0 checked right after the call would
        // not show that none was on its way.
        QTest::qWait(200);
        QCOMPARE(started.count(), 0);
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

    void streamAndRecordShareTheEncoders()
    {
        QTemporaryDir folder;
        config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy streamStarted(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy streamStopped(m_engine, &OBSBasic::StreamingStoped);
        QSignalSpy recordStarted(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy recordStopped(m_engine, &OBSBasic::RecordingStoped);
        // The service is not set here. It is still the real server, which the streaming cases
        // before this one loaded last.
        m_engine->StartStreaming();
        QVERIFY(streamStarted.wait(60000));
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(recordStarted.count() == 1, 30000);
        // Both outputs count at once although there is one pair of encoders, so the second start
        // has to join encoders that are already running.
        QCOMPARE(m_engine->Outputs()->ActiveCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine->Outputs()->RecordOutput()) >= 25, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(recordStopped.count() == 1, 30000);
        // Stopping the recording takes the count from 2 to 1. The encoders must go on for the
        // stream, which the check for StreamingActive() confirms.
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QVERIFY(m_engine->StreamingActive());
        m_engine->StopStreaming();
        QVERIFY(streamStopped.wait(60000));
        QCOMPARE(streamStopped.at(0).at(0).toInt(), 0);
        QTRY_COMPARE(m_engine->Outputs()->ActiveCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 30000);
        config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    }

private:
    mediatest::RtmpServer m_server;
    QWidget m_frame;
    // Owned by this class: made in initTestCase() and deleted in cleanupTestCase(). It starts as
    // null, so that delete does no harm if the setup failed before the engine was made.
    OBSBasic *m_engine = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestOutputs)
#include "tst_outputs.moc"
