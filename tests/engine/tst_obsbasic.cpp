// The engine object with libobs started as the client starts it: start-up errors, basic.ini and
// its migration, the media reset, modules only from the program's folders, the streaming service,
// the default scene and the libobs signals relayed as Qt signals.
#include <mediatest.h>
#include <nonfile.h>
#include <obslogcatcher.h>
#include <testsupport.h>

#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>
#include <shell/errorbox.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <GL/gl.h>
#include <sys/stat.h>

namespace {

// Runs one engine through its whole life and checks what it leaves in libobs, in the profile files
// and in its Qt signals. The set-up writes an old profile and a service file, starts the engine
// and stores the results of that start, so later cases can change the shared state without
// spoiling those checks. Cases that alter the profile collect their results first, put the
// defaults back and only then compare, because a failed comparison leaves the function at once.
// The clean-up closes the frame, clears the scenes and deletes the engine before it looks at the
// global configuration.
const QByteArray CustomService =
    "{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"rtmp://127.0.0.1:1/live\",\"key\":\"secret-key\"}}";
// Differs from CustomService in port and key, so a case that loads it can tell a newly read file
// from the service the engine started with.
const QByteArray SecondService =
    "{\"type\":\"rtmp_custom\",\"settings\":{\"server\":\"rtmp://127.0.0.1:2/live\",\"key\":\"k2\"},\"hotkeys\":{}}";

// An engine whose video reset gives a chosen code, for the start-up error texts.
class ResetCodeEngine : public OBSBasic {
public:
    explicit ResetCodeEngine(int code) : m_code(code) {}
    // Init reaches this override through the virtual call, so the error paths can be driven by a
    // plain number without breaking the real graphics set-up.
    int ResetVideo() override { return m_code; }

private:
    int m_code;
};

// Takes a name relative to the configuration folder. GetConfigPath writes the full path into the
// local buffer, and the returned string is a copy that outlives it.
QString ConfigFile(const char *name)
{
    char path[512];
    GetConfigPath(path, sizeof(path), name);
    return QString::fromUtf8(path);
}

// A source type with audio, for the activation relays and the audio device channels.
void RegisterAudioSource()
{
    // Zeroing the structure leaves the callbacks that are not set below null, which libobs reads
    // as not provided.
    obs_source_info info = {};
    info.id = "test_audio_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_AUDIO;
    info.get_name = [](void *) { return "Audio test"; };
    // The allocated int is only a non-null instance pointer. libobs hands it back to destroy,
    // which has to delete it with the same type.
    info.create = [](obs_data_t *, obs_source_t *) -> void * { return new int(0); };
    info.destroy = [](void *data) { delete static_cast<int *>(data); };
    obs_register_source(&info);
}

// Replaces the whole file, so keys of an earlier case cannot linger. The QFile closes when the
// function returns, which puts the content on disk before the caller reopens the profile. A failed
// QVERIFY ends only this helper: the failure is recorded, but the calling case runs on.
void WriteBasicIni(const QByteArray &content)
{
    QFile ini(ConfigFile("ze-vovizi/basic/basic.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(content);
}

// Masks off the file type bits and keeps the nine permission bits. A failed stat gives -1, which
// equals no real mode, so a missing file cannot pass a comparison.
int ModeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// The cases share one engine, one profile and the global state of libobs. A case that sets a key,
// a channel or a service therefore has to undo it or leave something the later cases set up again
// themselves.
class TestOBSBasic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The type has to be known to libobs before channelAndActivationRelays asks for a source
        // of it by its id.
        RegisterAudioSource();
        // Something libobs would find in its own default folders (relative to the working
        // directory): the engine must not load it.
        QVERIFY(m_workDir.isValid());
        // The working directory becomes run/here, two levels below the folder that holds
        // obs-plugins/64bit. A search path starting with ../../ therefore ends at the decoy, a
        // real module under another name.
        QDir(m_workDir.path()).mkpath("obs-plugins/64bit");
        QDir(m_workDir.path()).mkpath("run/here");
        QVERIFY(QFile::copy(mediatest::PluginDir() + "/image-source.so", m_workDir.path() + "/obs-plugins/64bit/decoy.so"));
        QVERIFY(QDir::setCurrent(m_workDir.path() + "/run/here"));

        // An older profile: a RecTrackIndex without RecTracks.
        QDir().mkpath(QFileInfo(ConfigFile("ze-vovizi/basic/basic.ini")).path());
        // Has to be written before Init, which reads the profile. profileMigration later expects
        // this track number 3 to have become the bit mask 4.
        QFile ini(ConfigFile("ze-vovizi/basic/basic.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[AdvOut]\nRecTrackIndex=3\n");
        ini.close();
        QVERIFY(mediatest::WriteServiceJson(CustomService));

        // The engine starts once for the program, as in the client; what its start did is kept
        // for the cases that look at it, whichever run and in whatever order.
        m_frame = new QWidget;
        m_engine = new OBSBasic;
        // Init throws when no main widget was set, as initNeedsAMainWidget shows, so this comes
        // first.
        m_engine->SetMainWidget(m_frame);
        // Both spies are connected before Init because the signals are sent while it runs.
        // Connected afterwards, they would count nothing.
        QSignalSpy initialized(m_engine, &OBSBasic::Initialized);
        QSignalSpy added(m_engine, &OBSBasic::SourceAdded);
        m_engine->Init();
        m_start.initialized = initialized.count();
        for (const QList<QVariant> &signal : added)
            m_start.added << QString(obs_source_get_name(qvariant_cast<OBSSource>(signal.at(0))));
        m_start.frameShown = m_frame->isVisible();
        if (SceneBase *current = SceneManage::Instance()->CurrentScene()) {
            m_start.sceneName = current->Name();
            m_start.sceneDisplayName = current->DisplayName();
            // obs_get_output_source returns a new reference, or null for an empty channel. It can
            // be released at once because the channel holds its own reference and the pointer is
            // only compared. The null test keeps an empty channel from matching a scene without a
            // source.
            obs_source_t *channel0 = obs_get_output_source(0);
            obs_source_release(channel0);
            m_start.sceneOnChannel0 = channel0 && channel0 == obs_scene_get_source(current->GetOBSScene());
        }
        config_t *config = m_engine->Config();
        m_start.recTracks = config_get_uint(config, "AdvOut", "RecTracks");
        // Asks for a stored value rather than reading the number, since a read cannot tell a
        // removed key from one that holds zero.
        m_start.recTrackIndexKept = config_has_user_value(config, "AdvOut", "RecTrackIndex");
        m_start.basicIni = testsupport::readFile(ConfigFile("ze-vovizi/basic/basic.ini"));
        obs_service_t *service = m_engine->GetService();
        // The strings belong to the service and are copied into QStrings here. Later cases replace
        // the service, after which neither the pointers nor the values could be relied on.
        m_start.serviceType = obs_service_get_type(service);
        m_start.serviceName = obs_service_get_name(service);
        m_start.serviceUrl = obs_service_get_url(service);
        m_start.serviceKey = obs_service_get_key(service);
    }

    // The first three codes have texts of their own. The rows for -1 and -4 expect the same
    // general text, so a code without its own message still ends the start with an error that can
    // be shown.
    void startUpErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("graphics module missing") << -5 << QString("图形模块加载失败，请安装或更新支持OpenGL的显卡驱动");
        QTest::newRow("invalid parameters") << -3 << QString("OpenGL运行环境出错，请更新显卡驱动");
        QTest::newRow("not supported") << -2 << QString("硬件不支持，请更换硬件或者更新显卡驱动（需要OpenGL 3.3）");
        QTest::newRow("other") << -1 << QString("Failed to initialize video:  Unspecified error");
        QTest::newRow("currently active") << -4 << QString("Failed to initialize video:  Unspecified error");
    }
    // A second engine on the stack gets a chosen reset code and must throw the matching text from
    // Init. The message is copied inside the handler, and the comparison waits until the shared
    // engine has its profile and audio back, so one failing row does not upset the rows after it.
    void startUpErrorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QWidget frame;
        ResetCodeEngine engine(code);
        engine.SetMainWidget(&frame);
        QString thrown;
        try {
            engine.Init();
        } catch (const char *message) {
            thrown = QString::fromUtf8(message);
        }
        // The failed start took the profile and the audio settings over: the program's engine
        // takes them back.
        QVERIFY(m_engine->OpenProfileConfig());
        QVERIFY(m_engine->ResetAudio());
        QCOMPARE(thrown, text);
        // The texts must suit Linux: no mention of DirectX and no web link.
        QVERIFY(!thrown.contains("directx", Qt::CaseInsensitive) && !thrown.contains("http"));
        // Looks for widgets left as children of the application object, such as an error box that
        // outlived the failed start.
        QVERIFY(!QCoreApplication::instance()->findChild<QWidget *>());
    }

    // Nothing is put back afterwards, unlike in startUpErrorTexts. The later cases therefore count
    // on Init refusing a missing widget before it takes over anything shared.
    void initNeedsAMainWidget()
    {
        OBSBasic engine;
        QString thrown;
        try {
            engine.Init();
        } catch (const char *message) {
            thrown = message;
        }
        QCOMPARE(thrown, QString("mainWidget is NULL"));
    }

    // Looks only at the values kept in m_start. By the time this runs, other cases may have added
    // scenes or changed the current one.
    void initStartsTheEngine()
    {
        QCOMPARE(m_start.initialized, 1);
        QVERIFY(m_start.frameShown);
        QCOMPARE(m_start.sceneName, QString("default"));
        QCOMPARE(m_start.sceneDisplayName, QString("default"));
        QVERIFY(m_start.sceneOnChannel0);
        QCOMPARE(m_start.added, QStringList{"default"});   // the scene "default"
    }

    // Expects a profile without stored overrides for these keys, so the numbers come from the
    // defaults. This is why each case that sets a video or audio key has to remove it again.
    void profileDefaults()
    {
        config_t *config = m_engine->Config();
        QCOMPARE(config_get_uint(config, "SimpleOutput", "VBitrate"), 500ull);
        QCOMPARE(config_get_uint(config, "SimpleOutput", "ABitrate"), 64ull);
        QCOMPARE(QString(config_get_string(config, "SimpleOutput", "Preset")), QString("veryfast"));
        QCOMPARE(QString(config_get_string(config, "AdvOut", "Encoder")), QString("obs_x264"));
        QVERIFY(config_get_string(config, "Output", "Mode") == nullptr);   // the simple output
        QVERIFY(QString(config_get_string(config, "SimpleOutput", "FilePath")).size() > 0);

        // Asks libobs for the running settings instead of reading the profile, which shows that
        // the defaults really reached the video and audio reset.
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        QCOMPARE(ovi.base_width, 1280u);
        QCOMPARE(ovi.base_height, 720u);
        QCOMPARE(ovi.output_width, 1280u);
        QCOMPARE(ovi.fps_num, 25u);
        QCOMPARE(ovi.fps_den, 1u);
        QCOMPARE(int(ovi.output_format), int(VIDEO_FORMAT_NV12));
        QCOMPARE(int(ovi.colorspace), int(VIDEO_CS_709));
        QCOMPARE(int(ovi.range), int(VIDEO_RANGE_PARTIAL));
        QCOMPARE(int(ovi.scale_type), int(OBS_SCALE_BICUBIC));
        QCOMPARE(audio_output_get_sample_rate(obs_get_audio()), 44100u);
        QCOMPARE(audio_output_get_channels(obs_get_audio()), size_t(2));
    }

    // The old key held a track number counted from 1 and the new one holds a bit for each track: 3
    // becomes 1 << (3 - 1) = 4. The file is checked as well as the loaded values, because a
    // migration kept only in memory would be repeated at the next start.
    void profileMigration()
    {
        QCOMPARE(m_start.recTracks, 4ull);
        QVERIFY(!m_start.recTrackIndexKept);
        QVERIFY(m_start.basicIni.contains("RecTracks=4"));
        QVERIFY(!m_start.basicIni.contains("RecTrackIndex"));
    }

    // Track numbers 1 to 64 map to 1 << (n - 1), so 64 uses the highest bit of the 64-bit mask.
    // Anything outside that range, or no number at all, selects track 1 and is logged.
    void recordTrackMigration_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<quint64>("tracks");
        QTest::addColumn<bool>("warned");
        QTest::newRow("track 1") << QByteArray("1") << quint64(1) << false;
        QTest::newRow("track 3") << QByteArray("3") << quint64(4) << false;
        QTest::newRow("track 64") << QByteArray("64") << (quint64(1) << 63) << false;
        QTest::newRow("track 0") << QByteArray("0") << quint64(1) << true;
        QTest::newRow("negative") << QByteArray("-2") << quint64(1) << true;
        QTest::newRow("track 65") << QByteArray("65") << quint64(1) << true;
        // Twenty nines are about 1e20 and do not fit into 64 bits, whose largest value is about
        // 1.8e19. The overflow has to end in the fallback and not in some wrapped track number.
        QTest::newRow("far beyond") << QByteArray("99999999999999999999") << quint64(1) << true;
        QTest::newRow("not a number") << QByteArray("two") << quint64(1) << true;
    }
    void recordTrackMigration()
    {
        QFETCH(QByteArray, index);
        QFETCH(quint64, tracks);
        QFETCH(bool, warned);
        WriteBasicIni("[AdvOut]\nRecTrackIndex=" + index + "\n");
        // Created after the file is written and just before it is read, so that the lines counted
        // belong to this migration.
        testsupport::ObsLogCatcher log;
        QVERIFY(m_engine->OpenProfileConfig());
        const QStringList warnings = log.lines().filter("RecTrackIndex");
        config_t *config = m_engine->Config();
        QCOMPARE(quint64(config_get_uint(config, "AdvOut", "RecTracks")), tracks);
        QVERIFY(!config_has_user_value(config, "AdvOut", "RecTrackIndex"));
        // OpenProfileConfig alone must have saved the result: nothing between that call and this
        // read writes the file.
        const QByteArray file = testsupport::readFile(ConfigFile("ze-vovizi/basic/basic.ini"));
        QVERIFY2(file.contains("RecTracks=" + QByteArray::number(tracks)) && !file.contains("RecTrackIndex"),
                 file.constData());
        QCOMPARE(warnings.size(), warned ? 1 : 0);
    }

    // A value libobs refuses (or divides by) would end every start with the video driver message.
    void outOfRangeValuesFallBack_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("negative base width") << QByteArray("[Video]\nBaseCX=-1280\n") << false;
        QTest::newRow("zero base height") << QByteArray("[Video]\nBaseCY=0\n") << false;
        QTest::newRow("output width beyond textures") << QByteArray("[Video]\nOutputCX=40000\n") << false;
        // 4294967286 is 2^32 - 10, which turns into -10 when it is squeezed into a signed 32-bit
        // number.
        QTest::newRow("output height wrapped negative") << QByteArray("[Video]\nOutputCY=4294967286\n") << false;
        QTest::newRow("width of one pixel") << QByteArray("[Video]\nBaseCX=1\n") << false;
        QTest::newRow("width as text") << QByteArray("[Video]\nOutputCX=wide\n") << false;
        QTest::newRow("zero frames a second") << QByteArray("[Video]\nFPSType=1\nFPSInt=0\n") << false;
        QTest::newRow("zero denominator") << QByteArray("[Video]\nFPSType=2\nFPSNum=30\nFPSDen=0\n") << false;
        QTest::newRow("fraction too fast") << QByteArray("[Video]\nFPSType=2\nFPSNum=100000\nFPSDen=1\n") << false;
        QTest::newRow("zero sample rate") << QByteArray("[Audio]\nSampleRate=0\n") << false;
        // Each side could pass a check of its own, but together they make 268435456 pixels. This
        // row and the next need the limit on the product.
        QTest::newRow("a canvas of 16384 squared") << QByteArray("[Video]\nBaseCX=16384\nBaseCY=16384\n") << false;
        QTest::newRow("an output of 16384 squared") << QByteArray("[Video]\nOutputCX=16384\nOutputCY=16384\n") << false;
        // The limit is 4096 * 2304 = 9437184 pixels. One more row adds 4096 pixels and must
        // already be refused, while the kept row further down sits exactly on the limit.
        QTest::newRow("one row past the pixel limit") << QByteArray("[Video]\nBaseCX=4096\nBaseCY=2305\n") << false;
        // 16384 * 576 is exactly 9437184, so 577 rows are one too many. The limit counts pixels,
        // whatever the shape of the canvas.
        QTest::newRow("a long thin canvas") << QByteArray("[Video]\nBaseCX=16384\nBaseCY=577\n") << false;
        QTest::newRow("full HD kept") << QByteArray("[Video]\nBaseCX=1920\nBaseCY=1080\n") << true;
        QTest::newRow("the largest canvas kept") << QByteArray("[Video]\nBaseCX=4096\nBaseCY=2304\n") << true;
        QTest::newRow("48 kHz kept") << QByteArray("[Audio]\nSampleRate=48000\n") << true;
    }
    // Writes the stored text, then takes the same steps as a start: read the profile, reset audio,
    // reset video. Everything to be judged is copied into locals before the defaults return, so a
    // row that fails does not hand its bad values to the next one.
    void outOfRangeValuesFallBack()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, kept);
        WriteBasicIni(stored);
        testsupport::ObsLogCatcher log;
        QVERIFY(m_engine->OpenProfileConfig());
        QVERIFY(m_engine->ResetAudio());
        // The time is only printed and no limit is checked, so a slow machine cannot fail the case
        // here.
        const double before = testsupport::threadCpuMs();
        const int code = m_engine->ResetVideo();
        qInfo("the video reset took %.0f ms of the GUI thread", testsupport::threadCpuMs() - before);
        const QStringList warnings = log.lines().filter("basic.ini:");
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        const uint32_t rate = audio_output_get_sample_rate(obs_get_audio());
        const QByteArray file = testsupport::readFile(ConfigFile("ze-vovizi/basic/basic.ini"));

        WriteBasicIni(QByteArray());   // the next tests start from the defaults again
        QVERIFY(m_engine->OpenProfileConfig());
        QVERIFY(m_engine->ResetAudio());
        QCOMPARE(m_engine->ResetVideo(), 0);

        QCOMPARE(code, 0);
        if (kept) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
            // One condition serves the three kept rows: each of them satisfies a different part of
            // it, and the defaults of 1280 and 44100 satisfy none.
            QVERIFY(ovi.base_width == 1920 || ovi.base_width == 4096 || rate == 48000);
            return;
        }
        // A single line is expected even when two keys are bad, as with 16384 by 16384.
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(ovi.base_width, 1280u);
        QCOMPARE(ovi.base_height, 720u);
        QCOMPARE(ovi.output_width, 1280u);
        QCOMPARE(ovi.output_height, 720u);
        // A range is used because the rows fall back along different ways of storing the rate. It
        // accepts from 1 to 30 frames a second, written without division so that the fraction
        // stays exact.
        QVERIFY(ovi.fps_num >= ovi.fps_den && ovi.fps_num <= 30 * ovi.fps_den);
        QCOMPARE(rate, 44100u);
        // Takes the text after the last equals sign. For the row with 4096 by 2305 that is 2305,
        // and the search for it includes the line end so that a longer number does not match.
        const QByteArray value = stored.mid(stored.lastIndexOf('=') + 1).trimmed();
        QVERIFY2(!file.contains("=" + value + "\n"), file.constData());   // gone from the file too
    }

    // A canvas of few pixels but with a side past the graphics device's largest texture, set after
    // the profile was read (as a settings page writes it) and met by the next reset: it falls back
    // to the defaults with one log line, though the pixel limit lets it through.
    void canvasPastTheDevicesTexturesFallsBack_data()
    {
        QTest::addColumn<QByteArray>("widthKey");
        QTest::addColumn<QByteArray>("heightKey");
        QTest::addColumn<bool>("wide");   // the long side is the width
        QTest::newRow("a wide base canvas") << QByteArray("BaseCX") << QByteArray("BaseCY") << true;
        QTest::newRow("a tall base canvas") << QByteArray("BaseCX") << QByteArray("BaseCY") << false;
        QTest::newRow("a wide output") << QByteArray("OutputCX") << QByteArray("OutputCY") << true;
    }
    // Sets the sizes on the open profile, past the checks made while reading it, so that
    // ResetVideo itself has to notice them. The long side is derived from the device at run time,
    // which keeps the case meaningful on different graphics hardware.
    void canvasPastTheDevicesTexturesFallsBack()
    {
        QFETCH(QByteArray, widthKey);
        QFETCH(QByteArray, heightKey);
        QFETCH(bool, wide);
        GLint deviceSide = 0;
        // OpenGL calls need a context that is current on this thread. obs_enter_graphics provides
        // it and holds the graphics lock, so the leave call must follow directly.
        obs_enter_graphics();
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &deviceSide);
        obs_leave_graphics();
        QVERIFY(deviceSide > 0);
        qInfo("the graphics device's largest texture: %d", deviceSide);
        // With a device limit of 16384 the long side is 16400, and 16400 * 64 = 1049600 pixels
        // lies far below the pixel limit. The check below would hold for device limits up to
        // 147440.
        const uint64_t longSide = uint64_t(deviceSide) + 16, shortSide = 64;
        QVERIFY(longSide * shortSide <= 4096 * 2304);   // only the device refuses it

        WriteBasicIni(QByteArray());
        QVERIFY(m_engine->OpenProfileConfig());
        QVERIFY(m_engine->ResetAudio());
        // Fetched after OpenProfileConfig, so that the sizes go into the profile that was just
        // read.
        config_t *config = m_engine->Config();
        config_set_uint(config, "Video", widthKey.constData(), wide ? longSide : shortSide);
        config_set_uint(config, "Video", heightKey.constData(), wide ? shortSide : longSide);
        testsupport::ObsLogCatcher log;
        const double before = testsupport::threadCpuMs();
        const int code = m_engine->ResetVideo();
        qInfo("the video reset took %.0f ms of the GUI thread", testsupport::threadCpuMs() - before);
        const QStringList warnings = log.lines().filter("basic.ini:");
        obs_video_info ovi;
        QVERIFY(obs_get_video_info(&ovi));
        // Read before the profile is reopened further down, since the reopened one has no stored
        // sizes and the check could no longer fail. Both keys count: the harmless short side must
        // be dropped together with the long one.
        const bool stillStored = config_has_user_value(config, "Video", widthKey.constData()) ||
                                 config_has_user_value(config, "Video", heightKey.constData());
        const QByteArray file = testsupport::readFile(ConfigFile("ze-vovizi/basic/basic.ini"));

        WriteBasicIni(QByteArray());   // the next tests start from the defaults again
        QVERIFY(m_engine->OpenProfileConfig());
        QVERIFY(m_engine->ResetAudio());
        QCOMPARE(m_engine->ResetVideo(), 0);

        QCOMPARE(code, 0);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).contains("larger than the graphics device's textures"), qPrintable(warnings.at(0)));
        QCOMPARE(ovi.base_width, 1280u);
        QCOMPARE(ovi.base_height, 720u);
        QCOMPARE(ovi.output_width, 1280u);
        QCOMPARE(ovi.output_height, 720u);
        QVERIFY(!stillStored);
        // The cast picks one overload of QByteArray::number. uint64_t is an unsigned long on
        // 64-bit Linux, which would otherwise be ambiguous.
        QVERIFY2(!file.contains("=" + QByteArray::number(qulonglong(longSide)) + "\n"), file.constData());
    }

    // Type 0 looks up a named rate, 1 takes an integer and 2 a fraction. The integer row also
    // stores the name 30 but expects 25, which proves that the name is ignored there.
    void frameRates_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("common");
        QTest::addColumn<uint32_t>("num");
        QTest::addColumn<uint32_t>("den");
        QTest::newRow("integer") << 1 << "30" << 25u << 1u;
        // The broadcast rates are exact fractions: 30000 / 1001 is about 29.97. A rounded decimal
        // would drift against the real rate.
        QTest::newRow("29.97") << 0 << "29.97" << 30000u << 1001u;
        QTest::newRow("59.94") << 0 << "59.94" << 60000u << 1001u;
        QTest::newRow("48") << 0 << "48" << 48u << 1u;
        QTest::newRow("30") << 0 << "30" << 30u << 1u;
        // Both the type and the name are unknown here, and the result is still a usable 30 / 1.
        QTest::newRow("unknown") << 7 << "fast" << 30u << 1u;
        QTest::newRow("fraction") << 2 << "" << 30u << 1u;
    }
    void frameRates()
    {
        QFETCH(int, type);
        QFETCH(QString, common);
        QFETCH(uint32_t, num);
        QFETCH(uint32_t, den);
        config_t *config = m_engine->Config();
        // The keys change only in the loaded configuration, and GetConfiguredFPS is asked
        // directly. No video reset is needed, and removing the keys before the comparisons brings
        // the defaults back.
        config_set_uint(config, "Video", "FPSType", type);
        config_set_string(config, "Video", "FPSCommon", common.toUtf8().constData());
        uint32_t n = 0, d = 0;
        m_engine->GetConfiguredFPS(n, d);
        config_remove_value(config, "Video", "FPSType");
        config_remove_value(config, "Video", "FPSCommon");
        QCOMPARE(n, num);
        QCOMPARE(d, den);
    }

    // The rows mix upper and lower case on purpose, since these names are matched without regard
    // to it.
    void videoReset_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("expectedSpace");
        QTest::addColumn<int>("expectedRange");
        QTest::addColumn<int>("expectedScale");
        QTest::addColumn<int>("expectedFormat");
        QTest::newRow("601 full lanczos i420") << "601" << "FULL" << "LANCZOS" << "i420" << int(VIDEO_CS_601)
                                               << int(VIDEO_RANGE_FULL) << int(OBS_SCALE_LANCZOS) << int(VIDEO_FORMAT_I420);
        // An unknown space, range or scale ends at the same value as the defaults, but an unknown
        // format gives RGBA and not the default NV12.
        QTest::newRow("unknown names") << "2020" << "wide" << "nearest" << "YUY2" << int(VIDEO_CS_709)
                                       << int(VIDEO_RANGE_PARTIAL) << int(OBS_SCALE_BICUBIC) << int(VIDEO_FORMAT_RGBA);
        QTest::newRow("bilinear i444") << "709" << "Partial" << "Bilinear" << "I444" << int(VIDEO_CS_709)
                                       << int(VIDEO_RANGE_PARTIAL) << int(OBS_SCALE_BILINEAR) << int(VIDEO_FORMAT_I444);
    }
    void videoReset()
    {
        QFETCH(QString, space);
        QFETCH(QString, range);
        QFETCH(QString, scale);
        QFETCH(QString, format);
        config_t *config = m_engine->Config();
        config_set_string(config, "Video", "ColorSpace", space.toUtf8().constData());
        config_set_string(config, "Video", "ColorRange", range.toUtf8().constData());
        config_set_string(config, "Video", "ScaleType", scale.toUtf8().constData());
        config_set_string(config, "Video", "ColorFormat", format.toUtf8().constData());
        const int code = m_engine->ResetVideo();
        obs_video_info ovi;
        obs_get_video_info(&ovi);
        // The keys go and a second reset runs before the results are compared, so the following
        // cases find the default video settings. The outcome of the first reset is already held in
        // code and ovi.
        for (const char *key : {"ColorSpace", "ColorRange", "ScaleType", "ColorFormat"})
            config_remove_value(config, "Video", key);
        QCOMPARE(m_engine->ResetVideo(), 0);
        QCOMPARE(code, 0);
        QTEST(int(ovi.colorspace), "expectedSpace");
        QTEST(int(ovi.range), "expectedRange");
        QTEST(int(ovi.scale_type), "expectedScale");
        QTEST(int(ovi.output_format), "expectedFormat");
    }

    // Only the exact spelling Mono gives one channel. The lower-case row expects two, unlike the
    // video names in videoReset, which accept any case.
    void channelSetupIsCaseSensitive_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("channels");
        QTest::newRow("Mono") << "Mono" << 1;
        QTest::newRow("mono") << "mono" << 2;
        QTest::newRow("Stereo") << "Stereo" << 2;
    }
    void channelSetupIsCaseSensitive()
    {
        QFETCH(QString, setup);
        QFETCH(int, channels);
        config_set_string(m_engine->Config(), "Audio", "ChannelSetup", setup.toUtf8().constData());
        QVERIFY(m_engine->ResetAudio());
        const int got = int(audio_output_get_channels(obs_get_audio()));
        // The second ResetAudio is needed because removing the key alone would leave the running
        // audio output with the tested layout.
        config_remove_value(m_engine->Config(), "Audio", "ChannelSetup");
        QVERIFY(m_engine->ResetAudio());
        QCOMPARE(got, channels);
    }

    void modulesOnlyFromTheProgramsFolders()
    {
        QStringList found;
        // Lists what the search paths offer without loading it. Finding the decoy here proves that
        // the bait can be reached, so its absence among the loaded modules means something. The
        // lambda captures nothing, as a C callback requires, and gets the list through param.
        obs_find_modules2(
            [](void *param, const obs_module_info2 *info) {
                *static_cast<QStringList *>(param) << QString::fromUtf8(info->name);
            },
            &found);
        QVERIFY2(found.contains("decoy"), "the decoy must lie in one of libobs's default folders");
        QVERIFY(!obs_get_module("decoy"));

        QStringList binaries;
        obs_enum_modules(
            [](void *param, obs_module_t *module) {
                *static_cast<QStringList *>(param) << QString::fromUtf8(obs_get_module_binary_path(module));
            },
            &binaries);
        // The closing slash matters: without it a sibling folder whose name merely begins with
        // obs-plugins would pass the prefix test.
        const QString programModules = QDir::cleanPath(testsupport::buildDir() + "/obs-plugins") + "/";
        for (const QString &binary : binaries)
            QVERIFY2(binary.startsWith(programModules), qPrintable(binary));
        for (const char *name : {"voren-sources", "obs-outputs", "obs-x264", "image-source", "linux-capture",
                                 "linux-pulseaudio", "obs-filters", "text-freetype2"})
            QVERIFY2(obs_get_module(name), name);
        // never used by the client; FFmpeg's module only once the advanced output is chosen
        for (const char *name : {"linux-v4l2", "obs-transitions", "obs-ffmpeg"})
            QVERIFY2(!obs_get_module(name), name);
        // Comes after the loop that expects obs-ffmpeg to be absent, because choosing the advanced
        // output is what loads it. The result is stored before the mode is removed, and the second
        // ResetOutputs returns to the simple output before the check can leave the function.
        config_set_string(m_engine->Config(), "Output", "Mode", "Advanced");
        m_engine->ResetOutputs();
        config_remove_value(m_engine->Config(), "Output", "Mode");
        const bool ffmpegLoaded = obs_get_module("obs-ffmpeg") && obs_output_type_exists("ffmpeg_output");
        m_engine->ResetOutputs();
        QVERIFY(ffmpegLoaded);
        // it would fetch a service list from the internet; our module has the two service types
        QVERIFY(!obs_get_module("rtmp-services"));
        QVERIFY(obs_service_type_exists("rtmp_custom") && obs_service_type_exists("rtmp_common"));
    }

    // Uses the values kept from the start, since other cases put different services in place. The
    // type, address and key come from the file, whereas the name is not in it and is given by the
    // engine.
    void serviceFromServiceJson()
    {
        QCOMPARE(m_start.serviceType, QString("rtmp_custom"));
        QCOMPARE(m_start.serviceName, QString("default_service"));
        QCOMPARE(m_start.serviceUrl, QString("rtmp://127.0.0.1:1/live"));
        QCOMPARE(m_start.serviceKey, QString("secret-key"));
    }

    // The column loaded is what LoadService returns. The first three rows yield no service from
    // the file, and InitService still has to supply one of the common type with no server set.
    void serviceFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("server");
        QTest::newRow("missing") << QByteArray() << false << "rtmp_common" << "";
        QTest::newRow("broken") << QByteArray("{\"type\":") << false << "rtmp_common" << "";
        QTest::newRow("unknown type") << QByteArray("{\"type\":\"tq_no_service\"}") << false << "rtmp_common" << "";
        // A missing type alone is no failure: the common type is assumed and the settings in the
        // file are kept.
        QTest::newRow("no type") << QByteArray("{\"settings\":{\"server\":\"rtmp://a/b\",\"service\":\"x\"}}") << true
                                 << "rtmp_common" << "rtmp://a/b";
    }
    void serviceFallbacks()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, loaded);
        QFETCH(QString, type);
        QFETCH(QString, server);
        // The file of an earlier case has to go first, or the row without a file would load that
        // one. Each later case that needs a service file writes its own.
        QFile::remove(ConfigFile("ze-vovizi/basic/service.json"));
        if (!json.isEmpty())
            QVERIFY(mediatest::WriteServiceJson(json));
        QCOMPARE(m_engine->LoadService(), loaded);
        QVERIFY(m_engine->InitService());
        obs_service_t *service = m_engine->GetService();
        QCOMPARE(QString(obs_service_get_type(service)), type);
        QCOMPARE(QString(obs_service_get_name(service)), QString("default_service"));
        // obs_service_get_settings returns a counted reference, so it is released after the
        // comparison. The text is copied into a QString before that.
        obs_data_t *settings = obs_service_get_settings(service);
        QCOMPARE(QString(obs_data_get_string(settings, "server")), server);
        obs_data_release(settings);
        QCOMPARE(QString(obs_service_get_url(service)), server);   // the output streams there as given
    }

    void saveServiceWritesOwnerOnlyJson()
    {
        QVERIFY(mediatest::WriteServiceJson(SecondService));
        QVERIFY(m_engine->InitService());
        const QString path = ConfigFile("ze-vovizi/basic/service.json");
        // The hexadecimal digits stand for owner, user, group and other, so this is mode 0644.
        // Opening the file up first shows that the save narrows the rights and does not merely
        // keep them.
        QFile::setPermissions(path, QFileDevice::Permissions(0x6644));
        m_engine->SaveService();
        const QByteArray text = testsupport::readFile(path);
        // Checked on the raw bytes: a UTF-8 byte order mark ahead of the JSON may make a parser
        // refuse the text.
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        const QJsonObject saved = QJsonDocument::fromJson(text).object();
        QCOMPARE(saved.value("type").toString(), QString("rtmp_custom"));
        QCOMPARE(saved.value("settings").toObject().value("key").toString(), QString("k2"));
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        QVERIFY(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The file holds the stream key, so no bit for group or others may remain. The .tmp name
        // is checked next because a leftover there would lie beside the finished file.
        QCOMPARE(int(permissions & others), 0);
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    // A FIFO, folder, socket, device or link to nothing at service.json: read and written at once
    // without going through it (an open() of the FIFO used to hold the GUI for good), and the
    // configuration file's box names it.
    void serviceFileThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("save");
        for (const QString &kind : testsupport::nonFileKinds()) {
            QTest::newRow(qPrintable(kind + ", loaded")) << kind << false;
            QTest::newRow(qPrintable(kind + ", saved")) << kind << true;
        }
    }
    // Loads a valid service first so that SaveService has something to write, then removes the
    // file to make room for the special one. The expected answer is a refusal with exactly one
    // error box, given quickly and with the object left as it was.
    void serviceFileThatIsNoFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, save);
        QVERIFY(mediatest::WriteServiceJson(SecondService));
        QVERIFY(m_engine->InitService());
        const QString path = ConfigFile("ze-vovizi/basic/service.json");
        QVERIFY(QFile::remove(path));
        QStringList boxes;
        QTimer closer;
        // A modal box blocks the call under test in its own event loop. The timer still fires
        // there, notes the label texts and closes the box, which lets the call return. On ticks
        // without a box it does nothing.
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
        {
            // Lives only in this block, so the object that stands at the path is given up before
            // the path is cleared below.
            testsupport::NonFile nonFile(kind, path);
            QVERIFY(nonFile.isValid());
            if (save)
                m_engine->SaveService();
            else
                QVERIFY(!m_engine->LoadService());
            QVERIFY(nonFile.returnedInTime());
            QVERIFY2(nonFile.untouched(), "read, written or replaced");
        }
        // Between them the two calls cover the kinds: remove takes a link or another file entry,
        // rmdir takes an empty folder. The one that does not fit simply fails, and its result is
        // not needed.
        QFile::remove(path);
        QDir().rmdir(path);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(ConfigFileErrorText(QFile::encodeName(path).constData())), qPrintable(boxes.first()));
        QVERIFY(mediatest::WriteServiceJson(CustomService));
    }

    // Walks a scene through its life and counts the relays after each step. The spies come first,
    // so each count covers the case from its beginning, and the checks depend on the steps staying
    // in this order.
    void sceneSignalsAreRelayed()
    {
        QSignalSpy added(m_engine, &OBSBasic::SourceAdded);
        QSignalSpy removed(m_engine, &OBSBasic::SourceRemoved);
        QSignalSpy itemAdded(m_engine, &OBSBasic::SceneItemAdded);
        QSignalSpy settingsAdded(m_engine, &OBSBasic::SceneItemSettingsAdded);
        QSignalSpy itemRemoved(m_engine, &OBSBasic::SceneItemRemoved);
        QSignalSpy selected(m_engine, &OBSBasic::SceneItemSelected);
        QSignalSpy deselected(m_engine, &OBSBasic::SceneItemDeselected);
        QSignalSpy reordered(m_engine, &OBSBasic::SceneReordered);
        QSignalSpy renamed(m_engine, &OBSBasic::SourceRenamed);

        // A plain colour source must not count as added, since only scenes are relayed that way.
        // It is bound to an item and renamed further down.
        OBSSource plain = mediatest::ColorSource("not a scene", 0xff000000, 8, 8);
        QCOMPARE(added.count(), 0);

        SceneBase *scene = SceneManage::Instance()->CreateScene("relays", "");
        QCOMPARE(added.count(), 1);
        SceneItem *a = scene->AddItem("a", "");
        scene->AddItem("b", "");
        QCOMPARE(itemAdded.count(), 2);
        QCOMPARE(qvariant_cast<OBSSceneItem>(itemAdded.at(0).at(0)).Get(), a->GetOBSSceneItem().Get());
        a->BindSource(plain);
        QCOMPARE(settingsAdded.count(), 1);
        a->Select();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(2).toBool(), true);
        QCOMPARE(qvariant_cast<OBSScene>(selected.at(0).at(0)).Get(), scene->GetOBSScene().Get());
        a->Deselect();
        QCOMPARE(deselected.count(), 1);
        QCOMPARE(deselected.at(0).at(2).toBool(), false);
        // Item a was added before b and lies below it, so moving it to the top really changes the
        // order. At least one signal is asked for because the number for a single move is not
        // fixed here.
        a->SetOrder(OrderMoveTop);
        QVERIFY(reordered.count() >= 1);
        // Renaming is relayed for plain sources too. The signal carries the new name first and the
        // old one second.
        obs_source_set_name(plain, "renamed");
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.at(0).at(0).toString(), QString("renamed"));
        QCOMPARE(renamed.at(0).at(1).toString(), QString("not a scene"));

        // Removing the scene takes its two items with it, so two item signals and one source
        // signal are expected.
        SceneManage::Instance()->RemoveScene("relays");
        QCOMPARE(itemRemoved.count(), 2);
        QCOMPARE(removed.count(), 1);
    }

    void channelAndActivationRelays()
    {
        QSignalSpy channel(m_engine, &OBSBasic::ChannelChanged);
        QSignalSpy activated(m_engine, &OBSBasic::SourceActivated);
        QSignalSpy deactivated(m_engine, &OBSBasic::SourceDeactivated);
        OBSSource video = mediatest::ColorSource("video only", 0xff000000, 8, 8);
        // Neither the change on channel 2 nor the source without audio is relayed. This gives the
        // counts below a clean start.
        obs_set_output_source(2, video);
        QCOMPARE(channel.count(), 0);
        QCOMPARE(activated.count(), 0);
        obs_set_output_source(2, nullptr);

        m_engine->ResetAudioDevice("test_audio_source", "dev-1", "Microphone", 3);
        // Waits with the event loop running, because the relay may arrive after ResetAudioDevice
        // has returned.
        QTRY_COMPARE(activated.count(), 1);
        obs_source_t *first = obs_get_output_source(3);
        obs_source_release(first);
        QVERIFY(first);
        QCOMPARE(QString(obs_source_get_name(first)), QString("Microphone"));
        // The same device again must keep the existing source, which the pointer comparison below
        // shows. A new source would interrupt the sound.
        m_engine->ResetAudioDevice("test_audio_source", "dev-1", "Microphone again", 3);
        obs_source_t *same = obs_get_output_source(3);
        obs_source_release(same);
        QCOMPARE(same, first);
        // The device id disabled empties the channel. The null result carries no reference, so
        // nothing is released.
        m_engine->ResetAudioDevice("test_audio_source", "disabled", "", 3);
        obs_source_t *none = obs_get_output_source(3);
        QVERIFY(!none);
        QTRY_COMPARE(deactivated.count(), 1);
        QCOMPARE(activated.count(), 1);

        SceneManage::Instance()->SetCurrentScene("default");
        // Counted since the start of the case: the changes on channels 2 and 3 added nothing, and
        // only the scene set on the output did.
        QCOMPARE(channel.count(), 1);
    }

    void streamingStopPassesTheCode_data()
    {
        QTest::addColumn<int>("code");
        for (int code : {0, -1, -2, -3, -4, -5})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }
    // Calls the slot by name through the event queue, the way a notice from another thread would
    // reach the engine. The argument is copied into the queued event, and wait runs the loop that
    // delivers it.
    void streamingStopPassesTheCode()
    {
        QFETCH(int, code);
        QSignalSpy stopped(m_engine, &OBSBasic::StreamingStoped);
        QMetaObject::invokeMethod(m_engine, "StreamingStop", Qt::QueuedConnection, Q_ARG(int, code));
        QVERIFY(stopped.wait(2000));
        QCOMPARE(stopped.at(0).at(0).toInt(), code);
    }

    void cpuUsage()
    {
        QSignalSpy usage(m_engine, &OBSBasic::CPUUsage);
        m_engine->UpdateCPUUsage();
        // The signal is sent within the call, so no waiting is needed. The load itself varies,
        // hence only a lower bound of zero.
        QCOMPARE(usage.count(), 1);
        QVERIFY(usage.at(0).at(0).toDouble() >= 0.0);
    }

    // Closing the frame and the engine, as the client ends.
    void cleanupTestCase()
    {
        QVERIFY(m_engine);
        QSignalSpy channel(m_engine, &OBSBasic::ChannelChanged);
        m_frame->close();   // the engine drops its global relays at close
        SceneManage::Instance()->SetCurrentScene("default");
        QCOMPARE(channel.count(), 0);

        // The scenes are cleared while the engine still exists, so that their sources are released
        // before it is deleted.
        SceneManage::Instance()->Clear();
        // A global.ini made readable by all (a copy, a script) holds the token after the quit save:
        // owner-only again.
        const QString globalIni = ConfigFile("ze-vovizi/global.ini");
        QVERIFY(QFile::setPermissions(globalIni, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther));
        QCOMPARE(ModeOf(globalIni), 0644);
        // The save at quit happens in this delete, so the file mode and the stored values can only
        // be checked after it. The engine goes before the frame it was given as main widget.
        delete m_engine;
        m_engine = nullptr;
        delete m_frame;
        QCOMPARE(ModeOf(globalIni), 0600);
        config_t *global = GetApp()->GetGlobalConfig();
        QCOMPARE(config_get_int(global, "General", "LastVersion"), 720899ll);
        // Reading a missing key as a boolean also gives false. This check shows that the value was
        // really written before the next line compares it.
        QVERIFY(config_has_user_value(global, "BasicWindow", "PreviewEnabled"));
        QCOMPARE(config_get_bool(global, "BasicWindow", "PreviewEnabled"), false);   // no preview display
    }

private:
    // Holds the decoy module and the working directory, so it has to last as long as the cases do.
    // It is deleted with the test object.
    QTemporaryDir m_workDir;
    QWidget *m_frame = nullptr;
    OBSBasic *m_engine = nullptr;
    // Filled once by initTestCase and only read afterwards, which lets the cases run singly or in
    // another order.
    struct {
        int initialized = 0;
        QStringList added;
        bool frameShown = false;
        QString sceneName, sceneDisplayName;
        bool sceneOnChannel0 = false;
        quint64 recTracks = 0;
        // Starts as true, the failing value, so a start that was never recorded cannot pass for a
        // finished migration.
        bool recTrackIndexKept = true;
        QByteArray basicIni;
        QString serviceType, serviceName, serviceUrl, serviceKey;
    } m_start;   // what the engine's start did
};

VOREN_ENGINE_TEST_MAIN(TestOBSBasic)
#include "tst_obsbasic.moc"
