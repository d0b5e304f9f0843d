// The advanced output with libobs running, from a basic.ini written by hand: encoders and names,
// the rescale and audio-track rules, a real stream to nginx's RTMP module, FLV recordings with
// their own encoder or the stream's, the FFmpeg output, and unknown encoder ids.
#include <mediatest.h>
#include <nonfile.h>
#include <obslogcatcher.h>

#include <engine/advancedoutput.h>
#include <engine/obsbasic.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>
#include <shell/errorbox.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>

namespace {

QString ConfigFile(const char *name)
{
    char path[512];
    GetConfigPath(path, sizeof(path), name);
    return QString::fromUtf8(path);
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray ServiceJson(const QString &server, const QString &key)
{
    return QString("{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"%1\",\"key\":\"%2\"}}")
        .arg(server, key)
        .toUtf8();
}

// Which audio track (0..3) sits at each of the output's four indexes; -1 for none.
QList<int> TrackLayout(AdvancedOutput *handler, obs_output_t *output)
{
    QList<int> layout;
    for (size_t index = 0; index < 4; ++index) {
        obs_encoder_t *encoder = obs_output_get_audio_encoder(output, index);
        int track = -1;
        for (int i = 0; i < AdvancedOutput::TrackCount; ++i)
            if (encoder && encoder == handler->AudioEncoder(i))
                track = i;
        layout << track;
    }
    return layout;
}

int AudioStreams(const QStringList &streams)
{
    int count = 0;
    for (const QString &s : streams)
        count += s.startsWith("audio aac") ? 1 : 0;
    return count;
}

QString VideoStream(const QStringList &streams)
{
    for (const QString &s : streams)
        if (s.startsWith("video "))
            return s.section(' ', 0, 2);   // "video h264 640x360", without the rate
    return QString();
}

} // namespace

class TestAdvancedOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY(m_recordings.isValid());
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url(), "lesson")));
        // A profile edited by hand, as the handler is meant for.
        const QByteArray ini = "[Output]\nMode=advanced\n"
                               "[AdvOut]\nEncoder=obs_x264\nRecEncoder=obs_x264\nRecType=Standard\n"
                               "Rescale=true\nRescaleRes=640x360\nMultitrack=true\nTrackCount=2\n"
                               "RecFilePath=" + m_recordings.path().toUtf8() + "\n"
                               "Track1Name=Lecture\nTrack2Name=\nTrack3Bitrate=96\n";
        QVERIFY(WriteFile(ConfigFile("ze-vovizi/basic/basic.ini"), ini));
        QVERIFY(WriteFile(ConfigFile("ze-vovizi/basic/streamEncoder.json"), "{\"bitrate\": 800, \"keyint_sec\": 1}"));
        QVERIFY(WriteFile(ConfigFile("ze-vovizi/basic/recordEncoder.json"), "{\"bitrate\": 1200}"));

        m_engine = new OBSBasic;
        m_engine->SetMainWidget(&m_frame);
        m_engine->Init();

        SceneBase *scene = SceneManage::Instance()->CurrentScene();
        SceneItem *background = scene->AddItem("background", "");
        background->BindSource(mediatest::ColorSource("bg", 0xff2040c0, 640, 360));
        background->FitToCanvas();
    }

    void cleanupTestCase()
    {
        SceneManage::Instance()->Clear();
        delete m_engine;
    }

    void cleanup()
    {
        // Each test starts again from the hand-written profile's choices.
        config_t *config = m_engine->Config();
        for (const char *key : {"RecEncoder", "RecType", "Encoder", "RecRescale", "RecRescaleRes", "RecMultitrack",
                                "RecTrackCount", "RecTrackIndex", "Multitrack", "TrackCount", "TrackIndex", "FFURL",
                                "FFFormat", "FFVEncoder", "FFVEncoderId", "FFAEncoder", "FFAEncoderId", "FFRescale",
                                "FFRescaleRes", "FFAudioTrack", "FFVCustom", "RescaleRes"})
            config_remove_value(config, "AdvOut", key);
        config_set_string(config, "AdvOut", "RecEncoder", "obs_x264");
        config_set_string(config, "AdvOut", "RescaleRes", "640x360");
        config_set_bool(config, "AdvOut", "Multitrack", true);
        config_set_int(config, "AdvOut", "TrackCount", 2);
        m_engine->ResetOutputs();
    }

    void handlerFromTheProfile()
    {
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        QCOMPARE(QString(obs_output_get_id(handler->StreamOutput())), QString("rtmp_output"));
        QCOMPARE(QString(obs_output_get_name(handler->StreamOutput())), QString("adv_stream"));
        QCOMPARE(QString(obs_output_get_id(handler->RecordOutput())), QString("flv_output"));
        QCOMPARE(QString(obs_output_get_name(handler->RecordOutput())), QString("adv_file_output"));
        QCOMPARE(QString(obs_encoder_get_name(handler->StreamingEncoder())), QString("streaming_h264"));
        QCOMPARE(QString(obs_encoder_get_name(handler->RecordingEncoder())), QString("recording_h264"));

        handler->Update();
        const QStringList names = {"Lecture", "Track2", "Track3", "Track4"};
        const QList<long long> bitrates = {160, 160, 96, 160};
        for (int i = 0; i < AdvancedOutput::TrackCount; ++i) {
            obs_encoder_t *aac = handler->AudioEncoder(i);
            QCOMPARE(QString(obs_encoder_get_name(aac)), names.at(i));
            QCOMPARE(QString(obs_encoder_get_id(aac)), QString("libfdk_aac"));
            OBSDataAutoRelease settings = obs_encoder_get_settings(aac);
            QCOMPARE(obs_data_get_int(settings, "bitrate"), bitrates.at(i));
        }
        OBSDataAutoRelease stream = obs_encoder_get_settings(handler->StreamingEncoder());
        QCOMPARE(obs_data_get_int(stream, "bitrate"), 800ll);
        OBSDataAutoRelease record = obs_encoder_get_settings(handler->RecordingEncoder());
        QCOMPARE(obs_data_get_int(record, "bitrate"), 1200ll);
    }

    void encoderSettingsFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("bitrate");   // -1: no settings
        QTest::newRow("missing") << false << QByteArray() << -1;
        QTest::newRow("empty") << true << QByteArray() << -1;
        QTest::newRow("blank") << true << QByteArray(" \n") << -1;
        QTest::newRow("no JSON") << true << QByteArray("bitrate=900") << -1;
        QTest::newRow("object") << true << QByteArray("{\"bitrate\": 900}") << 900;
    }
    void encoderSettingsFile()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(int, bitrate);
        const char *name = "ze-vovizi/basic/probeEncoder.json";
        QFile::remove(ConfigFile(name));
        if (exists)
            QVERIFY(WriteFile(ConfigFile(name), content));
        OBSData settings = LoadJsonSettings(name);
        QCOMPARE(bool(settings), bitrate >= 0);
        if (settings)
            QCOMPARE(int(obs_data_get_int(settings, "bitrate")), bitrate);
    }

    // An encoder settings file that is no file is refused at once, unread, with the configuration
    // file's box naming it; the encoder keeps its defaults.
    void encoderSettingsFileThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : testsupport::nonFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void encoderSettingsFileThatIsNoFile()
    {
        QFETCH(QString, kind);
        const char *name = "ze-vovizi/basic/probeEncoder.json";
        QFile::remove(ConfigFile(name));
        QStringList boxes;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&boxes] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                QStringList texts;
                for (QLabel *label : box->findChildren<QLabel *>())
                    texts << label->text();
                boxes << texts.join('|');
                box->close();
            }
        });
        closer.start(20);
        testsupport::NonFile nonFile(kind, ConfigFile(name));
        QVERIFY(nonFile.isValid());
        OBSData settings = LoadJsonSettings(name);
        QVERIFY(nonFile.returnedInTime());
        QVERIFY(!settings);
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(ConfigFileErrorText(QFile::encodeName(ConfigFile(name)).constData())),
                 qPrintable(boxes.first()));
    }

    void rescaleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::newRow("1280x720") << "1280x720" << 1280 << 720;
        QTest::newRow("asterisk") << "1280*720" << 0 << 0;
        QTest::newRow("one number") << "1280x" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }
    void rescaleText()
    {
        QFETCH(QString, text);
        QFETCH(int, cx);
        QFETCH(int, cy);
        uint32_t width = 1, height = 1;
        AdvancedOutput::ParseRescale(text.toUtf8().constData(), width, height);
        QCOMPARE(int(width), cx);
        QCOMPARE(int(height), cy);
    }

    // The stream output takes four tracks; libobs's "flv_output" takes one, so a standard recording
    // keeps only what lands at index 0.
    void audioTracks_data()
    {
        QTest::addColumn<bool>("multitrack");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("layout");
        QTest::addColumn<QList<int>>("recordLayout");
        QTest::newRow("two tracks") << true << 2 << 1 << QList<int>({0, 1, -1, -1}) << QList<int>({0, -1, -1, -1});
        QTest::newRow("four tracks") << true << 4 << 1 << QList<int>({0, 1, 2, 3}) << QList<int>({0, -1, -1, -1});
        QTest::newRow("count 9 bounded to 4") << true << 9 << 1 << QList<int>({0, 1, 2, 3})
                                              << QList<int>({0, -1, -1, -1});
        QTest::newRow("count 0 bounded to 1") << true << 0 << 1 << QList<int>({0, -1, -1, -1})
                                              << QList<int>({0, -1, -1, -1});
        QTest::newRow("single track 3") << false << 2 << 3 << QList<int>({2, -1, -1, -1})
                                        << QList<int>({2, -1, -1, -1});
        QTest::newRow("index 7 bounded to 4") << false << 2 << 7 << QList<int>({3, -1, -1, -1})
                                              << QList<int>({3, -1, -1, -1});
        QTest::newRow("index -1 bounded to 1") << false << 2 << -1 << QList<int>({0, -1, -1, -1})
                                               << QList<int>({0, -1, -1, -1});
    }
    void audioTracks()
    {
        QFETCH(bool, multitrack);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, layout);
        QFETCH(QList<int>, recordLayout);
        config_t *config = m_engine->Config();
        config_set_bool(config, "AdvOut", "Multitrack", multitrack);
        config_set_int(config, "AdvOut", "TrackCount", count);
        config_set_int(config, "AdvOut", "TrackIndex", index);
        config_set_bool(config, "AdvOut", "RecMultitrack", multitrack);
        config_set_int(config, "AdvOut", "RecTrackCount", count);
        config_set_int(config, "AdvOut", "RecTrackIndex", index);
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        handler->SetupOutputs();
        QCOMPARE(TrackLayout(handler, handler->StreamOutput()), layout);
        QCOMPARE(TrackLayout(handler, handler->RecordOutput()), recordLayout);
    }

    void recordTrackAfterTheMigration()
    {
        // The profile migration removes RecTrackIndex; the recording then takes track 1.
        config_set_bool(m_engine->Config(), "AdvOut", "RecMultitrack", false);
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        handler->SetupOutputs();
        QCOMPARE(TrackLayout(handler, handler->RecordOutput()), QList<int>({0, -1, -1, -1}));
    }

    void streamsToAnRtmpServer_data()
    {
        QTest::addColumn<QString>("rescale");
        QTest::addColumn<QString>("video");
        QTest::newRow("scaled") << "640x360" << "video h264 640x360";
        QTest::newRow("1280*720 is no size") << "1280*720" << "video h264 1280x720";
    }
    void streamsToAnRtmpServer()
    {
        QFETCH(QString, rescale);
        QFETCH(QString, video);
        const QString key = QString("adv%1").arg(QTest::currentDataTag()).remove(QRegularExpression("[^a-z0-9]"));
        QVERIFY(mediatest::WriteServiceJson(ServiceJson(m_server.url(), key)));
        QVERIFY(m_engine->InitService());
        config_set_string(m_engine->Config(), "AdvOut", "RescaleRes", rescale.toUtf8().constData());
        m_engine->ResetOutputs();

        QSignalSpy started(m_engine, &OBSBasic::StreamingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        m_engine->StartStreaming();
        QVERIFY(started.wait(60000));
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        QCOMPARE(TrackLayout(handler, handler->StreamOutput()), QList<int>({0, 1, -1, -1}));
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(handler->StreamOutput()) >= 50, 60000);
        m_engine->StopStreaming();
        QVERIFY(stopped.wait(60000));
        QCOMPARE(stopped.at(0).at(0).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->StreamingActive(), 30000);
        QCOMPARE(handler->ActiveCount(), 0);

        const QString recorded = m_server.folder() + "/record/" + key + ".flv";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorded).size() > 10000, 30000);
        const QStringList streams = mediatest::ProbeStreams(recorded);
        QCOMPARE(VideoStream(streams), video);
        QVERIFY2(streams.contains("audio aac 44100 2"), qPrintable(streams.join("; ")));
    }

    void standardRecording_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("tracks");
        // Two tracks asked for: the FLV file holds the first (libobs's FLV output has one track).
        QTest::newRow("own encoder, rescaled, two tracks") << "obs_x264" << "video h264 320x180" << 2;
        QTest::newRow("the stream's encoder") << "None" << "video h264 640x360" << 1;
    }
    void standardRecording()
    {
        QFETCH(QString, encoder);
        QFETCH(QString, video);
        QFETCH(int, tracks);
        QTemporaryDir folder;
        config_t *config = m_engine->Config();
        config_set_string(config, "AdvOut", "RecFilePath", folder.path().toUtf8().constData());
        config_set_string(config, "AdvOut", "RecEncoder", encoder.toUtf8().constData());
        config_set_bool(config, "AdvOut", "RecRescale", true);
        config_set_string(config, "AdvOut", "RecRescaleRes", "320x180");
        config_set_bool(config, "AdvOut", "RecMultitrack", tracks > 1);
        config_set_int(config, "AdvOut", "RecTrackCount", tracks);
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        QCOMPARE(handler->UsesStreamEncoder(), encoder == "None");
        QCOMPARE(handler->RecordingEncoder() == nullptr, encoder == "None");
        OBSEncoderAutoRelease named = obs_get_encoder_by_name("recording_h264");
        QCOMPARE(named.Get() == nullptr, encoder == "None");

        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(handler->RecordOutput()) >= 50, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        QCOMPARE(handler->ActiveCount(), 0);

        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}\\.flv$").match(files.at(0)).hasMatch(),
                 qPrintable(files.at(0)));
        const QStringList streams = mediatest::ProbeStreams(folder.path() + "/" + files.at(0));
        QCOMPARE(VideoStream(streams), video);
        QVERIFY2(AudioStreams(streams) == 1, qPrintable(streams.join("; ")));
        config_set_string(config, "AdvOut", "RecFilePath", m_recordings.path().toUtf8().constData());
    }

    // A start that fails once the recording's file is reserved (its own encoder refuses to open)
    // leaves no empty file in the recording folder.
    void aFailedStartLeavesNoEmptyFile_data()
    {
        QTest::addColumn<QByteArray>("encoderSettings");   // recordEncoder.json
        QTest::addColumn<QString>("rescale");              // RecRescaleRes, empty for none
        QTest::newRow("a level x264 does not know") << QByteArray("{\"bitrate\": 1200, \"x264opts\": \"level=99\"}") << QString();
        QTest::newRow("an odd width") << QByteArray("{\"bitrate\": 1200}") << "321x180";
    }
    void aFailedStartLeavesNoEmptyFile()
    {
        QFETCH(QByteArray, encoderSettings);
        QFETCH(QString, rescale);
        QTemporaryDir folder;
        config_t *config = m_engine->Config();
        config_set_string(config, "AdvOut", "RecFilePath", folder.path().toUtf8().constData());
        config_set_bool(config, "AdvOut", "RecRescale", !rescale.isEmpty());
        config_set_string(config, "AdvOut", "RecRescaleRes", rescale.toUtf8().constData());
        const QString settingsFile = ConfigFile("ze-vovizi/basic/recordEncoder.json");
        QVERIFY(WriteFile(settingsFile, encoderSettings));
        auto restore = qScopeGuard([this, config, settingsFile] {
            WriteFile(settingsFile, "{\"bitrate\": 1200}");
            config_set_string(config, "AdvOut", "RecFilePath", m_recordings.path().toUtf8().constData());
        });
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        QVERIFY(!handler->UsesStreamEncoder());

        const bool startedAnyway = handler->StartRecording();
        if (startedAnyway) {
            m_engine->StopRecording();
            QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        }
        QVERIFY(!startedAnyway);
        QCOMPARE(handler->ActiveCount(), 0);
        QVERIFY(!m_engine->RecordingActive());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void ffmpegRecording_data()
    {
        QTest::addColumn<QString>("recType");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("FFmpeg, mp4") << "FFmpeg" << "mp4" << "lesson.mp4";
        QTest::newRow("ffmpeg, matroska") << "ffmpeg" << "matroska" << "lesson.mkv";
        QTest::newRow("FFMPEG, mp4") << "FFMPEG" << "mp4" << "upper.mp4";
    }
    void ffmpegRecording()
    {
        QFETCH(QString, recType);
        QFETCH(QString, format);
        QFETCH(QString, file);
        QTemporaryDir target;
        config_t *config = m_engine->Config();
        config_set_string(config, "AdvOut", "RecType", recType.toUtf8().constData());
        const QString url = target.path() + "/" + file;
        config_set_string(config, "AdvOut", "FFURL", url.toUtf8().constData());
        config_set_string(config, "AdvOut", "FFFormat", format.toUtf8().constData());
        config_set_string(config, "AdvOut", "FFVEncoder", "libx264");
        config_set_int(config, "AdvOut", "FFVEncoderId", 27);      // H.264 in FFmpeg's codec ids
        config_set_string(config, "AdvOut", "FFAEncoder", "aac");
        config_set_int(config, "AdvOut", "FFAEncoderId", 86018);   // AAC
        config_set_bool(config, "AdvOut", "FFRescale", true);
        config_set_string(config, "AdvOut", "FFRescaleRes", "480x270");
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        QVERIFY(handler->IsFFmpegRecording());
        QCOMPARE(QString(obs_output_get_id(handler->RecordOutput())), QString("ffmpeg_output"));
        QCOMPARE(QString(obs_output_get_name(handler->RecordOutput())), QString("adv_ffmpeg_output"));

        QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
        m_engine->StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        OBSDataAutoRelease settings = obs_output_get_settings(handler->RecordOutput());
        QCOMPARE(QString(obs_data_get_string(settings, "url")), url);
        QVERIFY(!obs_data_has_user_value(settings, "path"));
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(handler->RecordOutput()) >= 50, 60000);
        m_engine->StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);

        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList({file}));
        QVERIFY(QDir(m_recordings.path()).entryList(QDir::Files).isEmpty());
        const QStringList streams = mediatest::ProbeStreams(url);
        QCOMPARE(VideoStream(streams), QString("video h264 480x270"));
        QCOMPARE(AudioStreams(streams), 1);
    }

    // The FFmpeg output encodes on the engine's video and audio threads, and its stop frees the
    // codecs: a stop must not land in the middle of an encode. One stop in about eight did, on a
    // busy machine, so this stops twenty recordings.
    void ffmpegRecordingStopsWhileEncoding()
    {
        QTemporaryDir target;
        config_t *config = m_engine->Config();
        config_set_string(config, "AdvOut", "RecType", "FFmpeg");
        config_set_string(config, "AdvOut", "FFFormat", "matroska");
        config_set_string(config, "AdvOut", "FFVEncoder", "libx264");
        config_set_int(config, "AdvOut", "FFVEncoderId", 27);
        config_set_string(config, "AdvOut", "FFAEncoder", "aac");
        config_set_int(config, "AdvOut", "FFAEncoderId", 86018);
        config_set_bool(config, "AdvOut", "FFRescale", true);
        config_set_string(config, "AdvOut", "FFRescaleRes", "480x270");
        const QString url = target.path() + "/stops.mkv";
        config_set_string(config, "AdvOut", "FFURL", url.toUtf8().constData());
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        for (int round = 0; round < 20; ++round) {
            QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
            QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
            m_engine->StartRecording();
            QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(handler->RecordOutput()) >= 10, 60000);
            // The engine's threads are held for the stop, up to a bound, which the hold reports when
            // a thread did not come: the stop would then have gone on without it. (Its time on the
            // clock is no measure: on a busy machine the encoders' own end takes seconds.)
            QElapsedTimer stopping;
            stopping.start();
            {
                testsupport::ObsLogCatcher log;
                m_engine->StopRecording();
                QVERIFY2(log.matching("Frame threads not held").isEmpty(),
                         qPrintable(QString("the stop took %1 ms: %2").arg(stopping.elapsed()).arg(log.matching("Frame threads").join(' '))));
            }
            QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!m_engine->RecordingActive(), 30000);
        }
        QCOMPARE(VideoStream(mediatest::ProbeStreams(url)), QString("video h264 480x270"));
    }

    void ffmpegMixer_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("mixer");
        QTest::newRow("track 1") << 1 << 0;
        QTest::newRow("track 3") << 3 << 2;
        QTest::newRow("track 0 bounded to 1") << 0 << 0;
        QTest::newRow("track 9 bounded to 4") << 9 << 3;
    }
    void ffmpegMixer()
    {
        QFETCH(int, track);
        QFETCH(int, mixer);
        config_set_string(m_engine->Config(), "AdvOut", "RecType", "FFmpeg");
        config_set_int(m_engine->Config(), "AdvOut", "FFAudioTrack", track);
        m_engine->ResetOutputs();
        auto *handler = dynamic_cast<AdvancedOutput *>(m_engine->Outputs());
        QVERIFY(handler);
        handler->SetupOutputs();
        QCOMPARE(int(obs_output_get_mixer(handler->RecordOutput())), mixer);
    }

    void unknownEncoderStopsTheStart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("stream encoder") << "Encoder" << "Failed to create streaming h264 encoder (advanced output)";
        QTest::newRow("recording encoder") << "RecEncoder" << "Failed to create recording h264 encoder (advanced output)";
    }
    void unknownEncoderStopsTheStart()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        config_set_string(m_engine->Config(), "AdvOut", key.toUtf8().constData(), "no_such_encoder");
        QString thrown;
        try {
            m_engine->ResetOutputs();
        } catch (const char *message) {
            thrown = QString::fromUtf8(message);
        }
        QCOMPARE(thrown, text);
        QVERIFY(!m_engine->Outputs());
    }

private:
    mediatest::RtmpServer m_server;
    QTemporaryDir m_recordings;
    QWidget m_frame;
    OBSBasic *m_engine = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestAdvancedOutput)
#include "tst_advancedoutput.moc"
