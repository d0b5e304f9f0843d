// The microphone and speaker capture sources of our module against a private PulseAudio daemon,
// through the wrapper the lecture window uses, and the level feed over libobs's volume meter.
#include "mediatest.h"
#include "pulsetest.h"

#include <obslogcatcher.h>
#include <queuedspy.h>

#include <engine/audioitemwrap.h>
#include <engine/volumelevels.h>

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>

namespace {

// Builds a capture whose only setting is its device id. The auto-release handle gives back the
// creation's reference on return while the returned OBSSource holds its own, so the source lives
// as long as the caller's copy and needs no manual release.
OBSSource Capture(const char *id, const char *name, const char *device = "default")
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "device_id", device);
    OBSSourceAutoRelease source = obs_source_create(id, name, settings, nullptr);
    return OBSSource(source.Get());
}

// Fires a signal on the source's own handler, standing in for the capture module. Callbacks run on
// the calling thread before signal_handler_signal returns, which is why the calldata can sit on
// the stack and be freed straight afterwards.
void Raise(obs_source_t *source, const char *signal, const char *deviceId)
{
    calldata_t cd = {};
    calldata_set_string(&cd, "deviceId", deviceId);
    signal_handler_signal(obs_source_get_signal_handler(source), signal, &cd);
    calldata_free(&cd);
}

// Collects meter reports for a test that polls them while they arrive, hence the atomics. The
// loudest value only ever rises, so one loud report is enough to satisfy a wait, but it cannot
// show that the sound went quiet again; LatestLevel serves that purpose.
struct LevelLog {
    std::atomic<float> loudest{0};
    std::atomic<int> reports{0};
    std::atomic<int> mutedReports{0};
    static void Handle(void *data, const VolumeLevels::Report &report)
    {
        auto *log = static_cast<LevelLog *>(data);
        ++log->reports;
        if (report.muted)
            ++log->mutedReports;
        if (report.level > log->loudest)
            log->loudest = report.level;
    }
};

// The latest peak the meter reported, as a fader position.
struct LatestLevel {
    std::atomic<float> level{0};
    static void Handle(void *data, const VolumeLevels::Report &report)
    {
        static_cast<LatestLevel *>(data)->level = report.level;
    }
};

// The name the wrapper shows for a device id.
QString NameOf(const AudioItemWrap &wrap, const QString &id)
{
    // The map runs from shown name to id, so finding the name for an id means walking the values.
    // An id that is not listed gives an empty string, which callers can poll on until a new device
    // turns up.
    const QMap<QString, QString> ids = wrap.GetDeviceIds();
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (it.value() == id)
            return it.key();
    return QString();
}

// Counts the capture starts among the caught log lines. A catcher created after a capture has
// opened leaves that first start out, so the count then covers later reopenings only.
int StockCapturesStarted(const testsupport::ObsLogCatcher &log)
{
    return log.lines().filter(QStringLiteral("pulse-input: Started recording")).size();
}

} // namespace

// The tests share one daemon and two captures set to "default". Several of them expect exact
// device lists or the nominal volume, so a test that adds a sink, moves the default source or
// changes a volume has to put it back before it ends.
class TestAudioItemWrap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // The daemon has to be running before the captures are created below, since their device
        // lists and sound come from it.
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        QVERIFY2(mediatest::Start(640, 360, 30, &error), qPrintable(error));
        // A failed QVERIFY2 returns from this function, so the flag is set only once Start has
        // succeeded. cleanupTestCase runs even after a failed setup and relies on it to skip Stop.
        m_started = true;
        mediatest::LoadStagedModules();
        m_mic = Capture("wasapi_input_capture", "microphone");
        m_speaker = Capture("wasapi_output_capture", "speaker");
        QVERIFY(strcmp(obs_source_get_id(m_mic), "wasapi_input_capture") == 0);
    }
    void cleanupTestCase()
    {
        // Without this the members would keep their sources until the test object is destroyed,
        // which is after Stop has run.
        m_mic = nullptr;
        m_speaker = nullptr;
        if (m_started)
            mediatest::Stop();
    }

    void nullSourceAnswersNeutrally()
    {
        AudioItemWrap wrap(nullptr);
        QCOMPARE(wrap.GetLevelDb(), -1000.0f);
        QVERIFY(!wrap.IsLevelDbEnabled());
        QVERIFY(wrap.GetDevices().isEmpty());
        QVERIFY(wrap.GetCurrentDevice().isEmpty());
        QVERIFY(wrap.GetCurrentDeviceId().isEmpty());
        wrap.SetDevice("default");   // nothing to store it in
        QVERIFY(!wrap.GetSource());
    }

    void listsDevicesWithDefault_data()
    {
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("microphone: sources, monitors included") << false
                                                                << QStringList{"default", "mic.monitor", "spk.monitor"};
        QTest::newRow("speaker: sinks") << true << QStringList{"default", "mic", "spk"};
    }
    void listsDevicesWithDefault()
    {
        QFETCH(bool, speaker);
        QFETCH(QStringList, ids);
        AudioItemWrap wrap(speaker ? m_speaker : m_mic);
        const QMap<QString, QString> devices = wrap.GetDevices();
        // QMap keeps its keys sorted, so the expected ids must be written in alphabetical order,
        // whatever order the daemon lists them in.
        QCOMPARE(devices.keys(), ids);
        QCOMPARE(devices.value("default"), QString("default"));
        // This map is keyed by shown name. Equal sizes mean that no two devices collapsed into one
        // entry.
        QCOMPARE(wrap.GetDeviceIds().size(), ids.size());
        QCOMPARE(wrap.GetCurrentDeviceId(), QString("default"));
        QCOMPARE(wrap.GetCurrentDevice(), QString("default"));
    }

    void repeatedDescriptionsGetUniqueNames()
    {
        const int first = m_pulse.loadNullSink("twin1", "Headset");
        const int second = m_pulse.loadNullSink("twin2", "Headset");
        QVERIFY(first >= 0 && second >= 0);
        AudioItemWrap wrap(m_speaker);
        // The count is "default", mic and spk plus the two twins.
        QTRY_COMPARE(wrap.GetDevices().size(), 5);
        const QMap<QString, QString> ids = wrap.GetDeviceIds();
        // Names are map keys, so a second plain "Headset" would replace the first and leave twin1
        // impossible to choose. The first one listed keeps its description and the next gets a
        // number.
        QCOMPARE(ids.value("Headset"), QString("twin1"));
        QCOMPARE(ids.value("Headset (2)"), QString("twin2"));
        QVERIFY(m_pulse.unloadModule(second));
        QVERIFY(m_pulse.unloadModule(first));
        // Waits for the list to shrink to its initial three entries, so later tests do not meet
        // the twins.
        QTRY_COMPARE(wrap.GetDevices().size(), 3);
    }

    void setDeviceStoresTheId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("default passes through") << "default" << "default";
        QTest::newRow("listed name") << "spk" << "spk";   // null sinks are described by their names
        QTest::newRow("unlisted name stores nothing") << "no such speaker" << "";
    }
    void setDeviceStoresTheId()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        // SetDevice changes the stored settings, so this test uses a source of its own and leaves
        // the shared speaker on "default".
        OBSSource speaker = Capture("wasapi_output_capture", "speaker choice");
        AudioItemWrap wrap(speaker);
        const QString description = wrap.GetDevices().value("spk");
        // SetDevice takes the shown name rather than the id, so the "spk" row is translated
        // through the device list first.
        wrap.SetDevice(name == "spk" ? description : name);
        QCOMPARE(wrap.GetCurrentDeviceId(), stored);
    }

    void levelFollowsTheDeviceVolume()
    {
        AudioItemWrap wrap(m_speaker);
        // Starts from a known volume, so the change to 50% below is certain to be a change.
        QVERIFY(!m_pulse.pactl({"set-sink-volume", "spk", "100%"}).isNull());
        QTRY_VERIFY(std::abs(wrap.GetLevelDb() - 28.0f) < 0.01f);   // nominal volume reads 28 dB
        QVERIFY(wrap.IsLevelDbEnabled());

        testsupport::QueuedSpy level(&wrap, &AudioItemWrap::audioDeviceVolumeLevelChanged);   // from PulseAudio's thread
        QVERIFY(!m_pulse.pactl({"set-sink-volume", "spk", "50%"}).isNull());
        QTRY_VERIFY(level.count() > 0);   // it may come before a wait could start
        // PulseAudio's volume is cubic: half the nominal volume is about -18 dB.
        QVERIFY2(std::abs(level.last().at(0).toFloat() - 9.94f) < 0.1f, qPrintable(QString::number(level.last().at(0).toFloat())));
        // The cubic scale turns 50% into a gain of 0.5³ = 0.125, or -18.06 dB, and 28 - 18.06
        // gives 9.94. The signal and the direct query must agree on it.
        QVERIFY(std::abs(wrap.GetLevelDb() - 9.94f) < 0.1f);
        // Returns the shared sink to nominal volume for the tests that follow.
        QVERIFY(!m_pulse.pactl({"set-sink-volume", "spk", "100%"}).isNull());
    }

    void devicesComingAndGoingAreAnnounced()
    {
        AudioItemWrap speaker(m_speaker);
        AudioItemWrap mic(m_mic);
        // PulseAudio's thread reports these.
        testsupport::QueuedSpy speakerActive(&speaker, &AudioItemWrap::audioDeviceActive);
        testsupport::QueuedSpy speakerGone(&speaker, &AudioItemWrap::audioDeviceDeActive);
        testsupport::QueuedSpy micActive(&mic, &AudioItemWrap::audioDeviceActive);
        // One null sink brings two devices: the sink itself, which the speaker wrapper announces,
        // and its monitor source, which the microphone wrapper announces.
        const int module = m_pulse.loadNullSink("usb", "USB-Headset");
        QVERIFY(module >= 0);
        QTRY_COMPARE(speakerActive.count(), 1);
        // The signal carries the description, not the sink name "usb".
        QCOMPARE(speakerActive.at(0).at(0).toString(), QString("USB-Headset"));
        QTRY_COMPARE(micActive.count(), 1);   // its monitor, a source
        QVERIFY(speaker.GetDeviceIds().contains("USB-Headset"));
        QVERIFY(m_pulse.unloadModule(module));
        QTRY_COMPARE(speakerGone.count(), 1);
        QCOMPARE(speakerGone.at(0).at(0).toString(), QString("USB-Headset"));
        QVERIFY(!speaker.GetDeviceIds().contains("USB-Headset"));
    }

    void aDeviceThatCannotOpenIsReported()
    {
        // The reports go through the audio thread's task queue: once a later task ran, an
        // earlier report has come.
        auto drainReports = [] { obs_queue_task(OBS_TASK_AUDIO, [](void *) {}, nullptr, true); };
        OBSSource mic = Capture("wasapi_input_capture", "lost microphone", "gone.monitor");
        drainReports();   // the creation's report, before anybody listens
        AudioItemWrap wrap(mic);
        testsupport::QueuedSpy failed(&wrap, &AudioItemWrap::audioDeviceInitFalse);   // from the audio thread
        OBSDataAutoRelease settings = obs_source_get_settings(mic);
        // Updating with unchanged settings makes the source try the missing device again, this
        // time with the wrapper listening.
        obs_source_update(mic, settings);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString("gone.monitor"));
        wrap.SetDefaultDevice();
        QCOMPARE(wrap.GetCurrentDeviceId(), QString("default"));
        drainReports();
        QCoreApplication::processEvents();   // a report the thread made has reached the spy
        QCOMPARE(failed.count(), 1);   // "default" itself is never reported
    }

    void relaysReadTheirCalldata()
    {
        AudioItemWrap wrap(m_mic);
        // Plain spies are enough here, because the signals are raised on the test's own thread and
        // the relays have run by the time Raise returns.
        QSignalSpy active(&wrap, &AudioItemWrap::audioDeviceActive);
        QSignalSpy gone(&wrap, &AudioItemWrap::audioDeviceDeActive);
        QSignalSpy failed(&wrap, &AudioItemWrap::audioDeviceInitFalse);
        QSignalSpy level(&wrap, &AudioItemWrap::audioDeviceVolumeLevelChanged);
        // The non-ASCII letter shows that the relay decodes the string as UTF-8.
        Raise(m_mic, "wasapi_device_active", "Mikrofon ä");
        Raise(m_mic, "wasapi_device_deactive", "B");
        Raise(m_mic, "wasapi_device_init_false", "C");
        // The level signal carries a float under its own key, so Raise, which only sends a device
        // id string, cannot be used.
        calldata_t cd = {};
        calldata_set_float(&cd, "volumelevel", 12.5);
        signal_handler_signal(obs_source_get_signal_handler(m_mic), "wasapi_volume_level_changed", &cd);
        calldata_free(&cd);
        QCOMPARE(active.at(0).at(0).toString(), QString::fromUtf8("Mikrofon ä"));
        QCOMPARE(gone.at(0).at(0).toString(), QString("B"));
        QCOMPARE(failed.at(0).at(0).toString(), QString("C"));
        QCOMPARE(level.at(0).at(0).toFloat(), 12.5f);
    }

    void replacingTheSourceStopsTheOldRelays()
    {
        OBSSource first = Capture("wasapi_input_capture", "first");
        OBSSource second = Capture("wasapi_input_capture", "second");
        // Lives on the heap so it can be deleted while both sources still exist; a relay left
        // connected would then call into freed memory.
        auto *wrap = new AudioItemWrap(first);
        QSignalSpy active(wrap, &AudioItemWrap::audioDeviceActive);
        wrap->SetSource(second);
        Raise(first, "wasapi_device_active", "old");
        Raise(second, "wasapi_device_active", "new");
        // Both sources were signalled, so a count of one shows that SetSource disconnected the
        // first as well as connecting the second.
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toString(), QString("new"));
        delete wrap;
        Raise(second, "wasapi_device_active", "after");   // reaches no destroyed wrapper
    }

    void microphoneHearsTheTone()
    {
        OBSSource mic = Capture("wasapi_input_capture", "tone microphone");
        // Declared outside the block below because the feed writes to it through a raw pointer, so
        // it must outlive the feed. It is also read once the feed is gone.
        LevelLog log;
        {
            VolumeLevels levels(mic, LevelLog::Handle, &log);
            // The tone plays into the "mic" sink, and the capture hears it through that sink's
            // monitor, the default source.
            QVERIFY(m_pulse.playTone("mic"));
            QTRY_VERIFY_WITH_TIMEOUT(log.loudest > 0.5f, 10000);
            obs_source_set_muted(mic, true);
            // Taken after muting, so the wait needs a fresh report flagged as muted. Reports must
            // therefore keep coming while the source is muted.
            const int before = log.mutedReports;
            QTRY_VERIFY_WITH_TIMEOUT(log.mutedReports > before, 5000);
        }
        m_pulse.stopTone();
        const int reports = log.reports;
        QTest::qWait(200);
        QCOMPARE(log.reports.load(), reports);   // no report after the feed was destroyed
    }

    // The settings dialog reads the level after the default microphone changed: the open capture
    // stays as it is (it follows the default by itself).
    void levelReadKeepsTheCaptureOpen()
    {
        const int other = m_pulse.loadNullSink("other");
        QVERIFY(other >= 0);
        QVERIFY(!m_pulse.pactl({"set-source-volume", "other.monitor", "50%"}).isNull());
        OBSSource mic = Capture("wasapi_input_capture", "level microphone");
        AudioItemWrap wrap(mic);
        QTRY_VERIFY(std::abs(wrap.GetLevelDb() - 28.0f) < 0.01f);   // mic.monitor, at 100 %

        // Created once the capture is open, so its first start is not counted and the expected
        // number is zero.
        testsupport::ObsLogCatcher log;
        QVERIFY(!m_pulse.pactl({"set-default-source", "other.monitor"}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(wrap.GetLevelDb() - 9.94f) < 0.1f, 30000);   // the new default's level
        QVERIFY(wrap.IsLevelDbEnabled());
        QCOMPARE(StockCapturesStarted(log), 0);

        // Puts the default source back before the other sink is unloaded; later captures set to
        // "default" expect mic.monitor.
        QVERIFY(!m_pulse.pactl({"set-default-source", "mic.monitor"}).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(wrap.GetLevelDb() - 28.0f) < 0.01f, 30000);
        QCOMPARE(StockCapturesStarted(log), 0);
        QVERIFY(m_pulse.unloadModule(other));
    }

    // A microphone on air with sound flowing, switched back and forth five times: each switch
    // retargets the open capture, and what is heard follows the chosen device every time.
    void microphoneSwitchesDuringAClass()
    {
        // Nothing plays into this sink, so its monitor stays silent while the tone runs on "mic".
        // That contrast tells which device is being heard.
        const int quiet = m_pulse.loadNullSink("quiet");
        QVERIFY(quiet >= 0);
        OBSSource mic = Capture("wasapi_input_capture", "class microphone", "mic.monitor");
        AudioItemWrap wrap(mic);
        QTRY_VERIFY(!NameOf(wrap, "quiet.monitor").isEmpty());
        const QString loudName = NameOf(wrap, "mic.monitor");
        const QString quietName = NameOf(wrap, "quiet.monitor");
        obs_set_output_source(3, mic);   // the microphone's channel in a class
        LatestLevel heard;
        {
            VolumeLevels levels(mic, LatestLevel::Handle, &heard);
            QVERIFY(m_pulse.playTone("mic"));
            QTRY_VERIFY_WITH_TIMEOUT(heard.level > 0.5f, 30000);
            testsupport::ObsLogCatcher log;
            for (int round = 0; round < 5; ++round) {
                wrap.SetDevice(quietName);
                QCOMPARE(wrap.GetCurrentDeviceId(), QString("quiet.monitor"));
                // Silence proves that the switch took effect. The next wait would otherwise pass
                // at once on a level left over from the loud device.
                QTRY_VERIFY_WITH_TIMEOUT(heard.level < 0.05f, 30000);
                wrap.SetDevice(loudName);
                QCOMPARE(wrap.GetCurrentDeviceId(), QString("mic.monitor"));
                QTRY_VERIFY_WITH_TIMEOUT(heard.level > 0.5f, 30000);
            }
            // Reading the level between switches, as the settings dialog does, reopens nothing.
            const int started = StockCapturesStarted(log);
            // Five rounds of two switches make ten starts. The opening start came before the
            // catcher existed and is not among them.
            QCOMPARE(started, 10);
            wrap.GetLevelDb();
            wrap.IsLevelDbEnabled();
            QCOMPARE(StockCapturesStarted(log), started);
            m_pulse.stopTone();
        }
        // Clears the channel, which holds its own reference to the microphone; otherwise the
        // source would outlive this test.
        obs_set_output_source(3, nullptr);
        QVERIFY(m_pulse.unloadModule(quiet));
    }

    void levelPositions_data()
    {
        QTest::addColumn<float>("db");
        QTest::addColumn<float>("position");
        QTest::newRow("full scale") << 0.0f << 1.0f;
        QTest::newRow("above full scale") << 3.0f << 1.0f;
        QTest::newRow("floor") << -96.0f << 0.0f;
        QTest::newRow("silence") << -INFINITY << 0.0f;
        // Fits libobs's logarithmic fader with its 6 dB offset and 96 dB range: log10(102/26) /
        // log10(102/6) = 0.5936 / 1.2304, about 0.4824. A linear scale would give 0.79.
        QTest::newRow("-20 dB") << -20.0f << 0.4824f;
    }
    void levelPositions()
    {
        QFETCH(float, db);
        QFETCH(float, position);
        QVERIFY2(std::abs(VolumeLevels::Position(db) - position) < 0.001f, qPrintable(QString::number(VolumeLevels::Position(db))));
    }

private:
    // Members are destroyed in reverse order, so the daemon declared first outlives the source
    // handles below it.
    mediatest::PulseServer m_pulse;
    OBSSource m_mic;
    OBSSource m_speaker;
    bool m_started = false;
};

// The test class is declared in a .cpp file, so its moc output has to be included after it; the
// test runner finds the slots through that meta-object.
QTEST_MAIN(TestAudioItemWrap)
#include "tst_audioitemwrap.moc"
