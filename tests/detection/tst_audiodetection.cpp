// The microphone loop-back and the test-sound player against a private PulseAudio daemon: a sine
// source is the microphone that hears something, a null source one that hears nothing, the null
// sink "spk" is the default output. The checks on a sound server that stalls (SIGSTOP) or goes
// away run against a daemon of their own.
#include <detection/audiodetection.h>
#include <detection/detectioncomponent.h>
#include <detection/detectiontools.h>
#include <detection/playaudio.h>
#include <detection/widgetmicdetection.h>
#include <detection/widgetspeakerdetection.h>

#include <guiwork.h>
#include <obslogcatcher.h>
#include <platform/threadstart.h>
#include <pulsetest.h>
#include <vorenresources.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>

namespace {

const QString SineMic = QStringLiteral("SineMic");
const QString QuietMic = QStringLiteral("QuietMic");

// A check on a server that stalls or goes away ends with its failure text within this, ...
constexpr int FailureBoundMs = 2000;
// ... and neither the GUI thread nor the page's close waits longer than this at a stretch, in its
// own time (the waits for a core that other programs on the machine cause are not the page's). A
// close takes 1 to 90 ms here with two busy loops on the program's two cores; one that waits for
// the stopped server instead of interrupting it takes 900 to 1,000 ms (the server's deadline). The
// sanitizer build has the GUI bound of that build's other programs.
constexpr int PauseBoundMs = testsupport::UnderAddressSanitizer ? 600 : 200;
// A stopped daemon is let go after this, so a wait on it that the code should not make ends and
// the row fails on its time instead of hanging.
constexpr int ReleaseAfterMs = 8000;

// The warnings logged while it lives, from any thread (the check's threads log their failures).
class WarningsSeen {
public:
    WarningsSeen()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_live = this;
        m_previous = qInstallMessageHandler(&WarningsSeen::Handle);
    }
    ~WarningsSeen()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        qInstallMessageHandler(m_previous);
        s_live = nullptr;
    }
    WarningsSeen(const WarningsSeen &) = delete;
    WarningsSeen &operator=(const WarningsSeen &) = delete;
    int matching(const QString &text) const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return m_seen.filter(text).size();
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (!s_live)
                return;
            if (type == QtWarningMsg)
                s_live->m_seen << message;
            previous = s_live->m_previous;
        }
        if (previous)
            previous(type, context, message);
    }
    static std::mutex s_mutex;   // guards s_live and m_seen
    static WarningsSeen *s_live;
    QtMessageHandler m_previous = nullptr;
    QStringList m_seen;
};
std::mutex WarningsSeen::s_mutex;
WarningsSeen *WarningsSeen::s_live = nullptr;

// A daemon of the test's own with the sine microphone, which the test may stop or kill: the
// process is pointed at it while it lives, and back at the shared daemon after.
class OwnServer {
public:
    explicit OwnServer(const mediatest::PulseServer &shared) : m_shared(shared) {}
    ~OwnServer()
    {
        m_pulse.resume();
        qputenv("PULSE_SERVER", m_shared.environment().value(QStringLiteral("PULSE_SERVER")).toUtf8());
    }
    bool start(QString *error)
    {
        return m_pulse.start(error) &&
               !m_pulse.pactl({"load-module", "module-sine-source", "source_name=sine", "rate=48000", "frequency=440",
                               "source_properties=device.description=" + SineMic})
                    .isNull();
    }
    // SIGSTOP, or SIGKILL as a crash; true once the daemon is stopped or gone.
    bool fault(bool kill)
    {
        if (kill) {
            m_pulse.kill();
            return true;
        }
        const qint64 pid = m_pulse.pid();
        return m_pulse.stop(ReleaseAfterMs) && testsupport::waitFor([pid] {
                   QFile stat(QString("/proc/%1/stat").arg(pid));
                   if (!stat.open(QIODevice::ReadOnly))
                       return false;
                   const QByteArray text = stat.readAll();
                   const int end = text.lastIndexOf(')');
                   return end > 0 && end + 2 < text.size() && text[end + 2] == 'T';
               }, 5000);
    }

    // Connections made to the daemon's socket, taken or not: a stopped daemon takes none, but the
    // system queues each one as it is made.
    int connections() const
    {
        const QString socket = m_pulse.environment().value(QStringLiteral("PULSE_SERVER")).mid(5);   // after "unix:"
        QFile table(QStringLiteral("/proc/net/unix"));
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        for (const QByteArray &line : table.readAll().split('\n'))
            count += line.trimmed().endsWith(socket.toUtf8());
        return count;
    }

private:
    const mediatest::PulseServer &m_shared;
    mediatest::PulseServer m_pulse;
};

} // namespace

class TestAudioDetection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        QVERIFY(!m_pulse.pactl({"load-module", "module-sine-source", "source_name=sine", "rate=48000", "frequency=440",
                                "source_properties=device.description=" + SineMic})
                     .isNull());
    }

    // Streams of ours that play into the default sink, by their media name.
    QStringList playingStreams()
    {
        QStringList names;
        const QString out = m_pulse.pactl({"list", "sink-inputs"});
        for (const QString &line : out.split('\n'))
            if (line.trimmed().startsWith("media.name = "))
                names << line.trimmed().mid(13).remove('"');
        return names;
    }

    void listsMicrophonesNotMonitors()
    {
        AudioDetection *engine = new AudioDetection;
        CountedRef<AudioDetection> hold(engine);
        const QStringList names = engine->GetDeviceList();
        QVERIFY2(names.contains(SineMic), qPrintable(names.join(", ")));
        for (const QString &name : names)
            QVERIFY2(!name.startsWith("Monitor of"), qPrintable(name));
    }

    void namesMatchExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runs");
        QTest::newRow("exact") << SineMic << true;
        QTest::newRow("empty names nothing") << QString() << false;
        QTest::newRow("case differs") << SineMic.toLower() << false;
        QTest::newRow("prefix") << SineMic.left(4) << false;
    }
    void namesMatchExactly()
    {
        QFETCH(QString, name);
        QFETCH(bool, runs);
        CountedRef<AudioDetection> engine(new AudioDetection);
        engine->AudioDetectionThread(name);
        QCOMPARE(engine->IsRunning(), runs);
        QCOMPARE(engine->SetVolume(50), runs);
        engine->ReleaseAudio();
    }

    void loopBackHearsAndPlays()
    {
        CountedRef<AudioDetection> engine(new AudioDetection);
        engine->AudioDetectionThread(SineMic);
        QVERIFY(engine->IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(engine->level > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams().contains("microphone check"), 5000);

        // Volume written and read back through PulseAudio; reading unmutes.
        QVERIFY(engine->SetVolume(50));
        QCOMPARE(engine->GetVolume(), 50);
        QVERIFY(m_pulse.pactl({"get-source-volume", "sine"}).contains("50%"));
        QVERIFY(!m_pulse.pactl({"set-source-mute", "sine", "1"}).isNull());
        QCOMPARE(engine->GetVolume(), 50);
        QVERIFY(m_pulse.pactl({"get-source-mute", "sine"}).contains("no"));
        QVERIFY(engine->SetVolume(100));

        // Pause, restart on the same microphone, release: each joins without hanging.
        engine->CloseAudioThread();
        engine->AudioDetectionThread(SineMic);
        QVERIFY(engine->IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(engine->level > 0, 5000);
        engine->ReleaseAudio();
        QVERIFY(!engine->IsRunning());
        QCOMPARE(engine->GetVolume(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!playingStreams().contains("microphone check"), 5000);
    }

    // Streams of ours that record, by their media name.
    QStringList recordingStreams()
    {
        QStringList names;
        const QString out = m_pulse.pactl({"list", "source-outputs"});
        for (const QString &line : out.split('\n'))
            if (line.trimmed().startsWith("media.name = "))
                names << line.trimmed().mid(13).remove('"');
        return names;
    }

    // A refused capture thread is logged and the start ends quietly: no exception, no open stream,
    // and the next start works.
    void refusedCaptureThread()
    {
        CountedRef<AudioDetection> engine(new AudioDetection);
        {
            testsupport::ObsLogCatcher log;
            platform::RefuseThreadStarts(1);
            engine->AudioDetectionThread(SineMic);
            platform::RefuseThreadStarts(0);
            QVERIFY(!engine->IsRunning());
            const QStringList lines = log.matching("create thread audioCapture failed");
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains("-<AudioDetection::AudioDetectionThread>: create thread audioCapture failed"),
                     qPrintable(lines.first()));
            QCOMPARE(log.lines(LOG_WARNING).filter("create thread audioCapture failed").size(), 1);
        }
        QCOMPARE(engine->GetVolume(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!recordingStreams().contains("microphone check"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!playingStreams().contains("microphone check"), 10000);

        engine->AudioDetectionThread(SineMic);
        QVERIFY(engine->IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(engine->level > 0, 10000);
        engine->ReleaseAudio();
    }

    // Dropping the last reference while the loop-back runs ends both threads and their streams:
    // no thread keeps the engine alive, so none can be the one that destroys it.
    void lastReferenceEndsTheThreads()
    {
        {
            CountedRef<AudioDetection> engine(new AudioDetection);
            engine->AudioDetectionThread(SineMic);
            QVERIFY(engine->IsRunning());
            QTRY_VERIFY_WITH_TIMEOUT(engine->level > 0, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(playingStreams().contains("microphone check"), 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!playingStreams().contains("microphone check"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.pactl({"list", "short", "source-outputs"}).trimmed().isEmpty(), 30000);
    }

    void micPageVerdict()
    {
        const int quiet = m_pulse.pactl({"load-module", "module-null-source", "source_name=quiet",
                                         "description=" + QuietMic}).trimmed().toInt();
        WidgetMicDetection page;
        page.SetIndex(3);
        page.show();
        QSignalSpy next(&page, &PageInterface::next);
        page.Start(false);
        QTRY_COMPARE_WITH_TIMEOUT(page.findChild<DetectionLabel *>("labelHear")->text(), QString("mic is normal"), 5000);
        QVERIFY(page.comboBoxMicList->isEnabled());   // two microphones: a choice
        QVERIFY(page.comboBoxMicList->styleSheet().contains("down.png"));
        QVERIFY(!page.pushButtonNext->isVisible());
        // The silent one is judged on its own, whatever was heard before.
        page.comboBoxMicList->setCurrentText(QuietMic);
        QVERIFY(page.Engine()->IsRunning());
        QTRY_COMPARE_WITH_TIMEOUT(page.findChild<DetectionLabel *>("labelHear")->text(), QString("mic is not normal"), 5000);
        QCOMPARE(page.LevelSum(), 0);
        QVERIFY(page.ReportHtml().contains("not detect the device"));
        page.comboBoxMicList->setCurrentText(SineMic);
        QTRY_COMPARE_WITH_TIMEOUT(page.findChild<DetectionLabel *>("labelHear")->text(), QString("mic is normal"), 5000);
        QVERIFY(page.ReportHtml().startsWith(" <p > < span"));
        QVERIFY(page.ReportHtml().contains(":/detection/images/detection/normal.png"));
        page.Stop(false);
        // A fresh start judges afresh on the first microphone.
        page.Start(true);
        QVERIFY(page.pushButtonNext->isVisible());
        page.pushButtonNext->click();
        QCOMPARE(next.count(), 1);
        QCOMPARE(next.at(0).at(0).toInt(), 3);
        page.Stop(false);
        m_pulse.unloadModule(quiet);
    }

    void testSoundPeak()
    {
        const QString sound = DetectionDataFile("test.mp3");
        QVERIFY(!PlayAudio::DecodeFile(QFile::encodeName(sound).toStdString()).empty());
        CountedRef<PlayAudio> player(new PlayAudio(QFile::encodeName(sound).constData()));
        QCOMPARE(player->getPeakValue(), 0);
        player->startPlay();
        QTRY_VERIFY_WITH_TIMEOUT(player->getPeakValue() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams().contains("speaker check"), 5000);
        player->pausePlay();
        QCOMPARE(player->getPeakValue(), 0);
        player->startPlay();
        QTRY_VERIFY_WITH_TIMEOUT(player->getPeakValue() > 0, 5000);
        player->clearResources();
        QCOMPARE(player->getPeakValue(), 0);
    }

    void speakerPage()
    {
        WidgetSpeakerDetection page;
        page.SetIndex(5);
        page.show();
        QSignalSpy next(&page, &PageInterface::next);
        page.Start(false);
        QVERIFY(!page.pushButtonYes->isVisible());
        page.pushButtonSpeaker->click();
        QCOMPARE(page.pushButtonSpeaker->text(), QString("Detecting..."));
        QTRY_VERIFY_WITH_TIMEOUT(page.progressBarSpeak->value() > 0, 5000);
        page.pushButtonSpeaker->click();
        QCOMPARE(page.pushButtonSpeaker->text(), QString("clicked detect"));
        QTRY_COMPARE(page.progressBarSpeak->value(), 0);
        // Answers: only in a one-key run, each hands over at once; the last one counts.
        page.Start(true);
        QVERIFY(page.pushButtonYes->isVisible());
        page.pushButtonYes->click();
        QCOMPARE(page.Heard(), 1);
        QVERIFY(page.ReportHtml().contains("color:#888888"));
        page.pushButtonNo->click();
        QCOMPARE(next.count(), 2);
        QCOMPARE(next.at(1).at(0).toInt(), 5);
        QVERIFY(page.ReportHtml().contains("color:#b40d0d"));
        QVERIFY(page.ReportHtml().contains("not detect the device"));
        // Leaving the page pauses the sound but leaves the button as it was.
        page.pushButtonSpeaker->click();
        page.Stop(true);
        QVERIFY(page.pushButtonSpeaker->isChecked());
        QCOMPARE(page.pushButtonSpeaker->text(), QString("clicked detect"));
        QCOMPARE(page.Player()->getPeakValue(), 0);
    }

    // The sound server stalls (SIGSTOP) or goes away (SIGKILL) under a running check, or before it
    // starts: the check ends with its failure text within FailureBoundMs (the microphone page shows
    // no microphone and reports none; the speaker page releases its button as a pause does), the
    // GUI thread never stops longer than PauseBoundMs, and closing the page after it neither.
    void failingServerEndsTheCheck_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<bool>("before");
        QTest::newRow("microphone, server stopped under the check") << true << false << false;
        QTest::newRow("microphone, server gone under the check") << true << true << false;
        QTest::newRow("microphone, server stopped before the check") << true << false << true;
        QTest::newRow("microphone, server gone before the check") << true << true << true;
        QTest::newRow("speaker, server stopped under the sound") << false << false << false;
        QTest::newRow("speaker, server gone under the sound") << false << true << false;
        QTest::newRow("speaker, server stopped before the sound") << false << false << true;
        QTest::newRow("speaker, server gone before the sound") << false << true << true;
    }
    void failingServerEndsTheCheck()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, kill);
        QFETCH(bool, before);
        OwnServer server(m_pulse);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        testsupport::GuiWorkMeter meter;
        WarningsSeen warnings;
        QElapsedTimer clock;
        qint64 endedMs = -1;
        qint64 readEndedMs = -1;   // the microphone's read, on a server stopped under the check
        qint64 closeMs = -1;
        if (microphone) {
            auto page = std::make_unique<WidgetMicDetection>();
            page->SetIndex(3);
            page->show();
            auto *hear = page->findChild<DetectionLabel *>("labelHear");
            if (before) {
                QVERIFY(server.fault(kill));
                meter.start();
                clock.start();
                page->Start(false);
            } else {
                page->Start(false);
                QTRY_COMPARE_WITH_TIMEOUT(hear->text(), QString("mic is normal"), 10000);
                meter.start();
                clock.start();
                QVERIFY(server.fault(kill));
            }
            QTRY_VERIFY_WITH_TIMEOUT(page->labelIsExistMic->isVisible(), ReleaseAfterMs + 2000);
            endedMs = clock.elapsed();
            // The page's later rounds keep the verdict: a level the capture thread wrote from its
            // last read before the fault (it may land after the failure is noted) does not count
            // for a microphone that is gone.
            page->Engine()->level = 37;
            auto *rounds = page->findChild<QTimer *>();
            QVERIFY(rounds && rounds->isActive());
            int roundsAfter = 0;
            connect(rounds, &QTimer::timeout, page.get(), [&roundsAfter] { ++roundsAfter; });
            QTRY_VERIFY_WITH_TIMEOUT(roundsAfter >= 3, 10000);
            if (!before && !kill) {
                // The microphone's own read gives up on the stopped server too, not only the
                // sound's output: a read that waits for good would hold the check's thread until
                // a close. (A server gone fails every read at once.)
                QTRY_VERIFY2_WITH_TIMEOUT(warnings.matching("microphone read failed") == 1,
                                          "the microphone's read still waits on the stopped server", ReleaseAfterMs + 2000);
                readEndedMs = clock.elapsed();
            }
            QCOMPARE(page->labelIsExistMic->text(), QString("There is not existing mic"));
            QVERIFY(!page->comboBoxMicList->isVisible());
            QVERIFY(!hear->isVisible());
            QVERIFY(page->ReportHtml().contains("not detect the device"));
            testsupport::OwnTimer closing;
            closing.start();
            page.reset();
            closeMs = closing.elapsedMs();
        } else {
            auto page = std::make_unique<WidgetSpeakerDetection>();
            page->SetIndex(5);
            page->show();
            page->Start(false);
            if (before) {
                QVERIFY(server.fault(kill));
                meter.start();
                clock.start();
                page->pushButtonSpeaker->click();
            } else {
                page->pushButtonSpeaker->click();
                QTRY_VERIFY_WITH_TIMEOUT(page->progressBarSpeak->value() > 0, 10000);
                meter.start();
                clock.start();
                QVERIFY(server.fault(kill));
            }
            QTRY_VERIFY_WITH_TIMEOUT(!page->pushButtonSpeaker->isChecked(), ReleaseAfterMs + 2000);
            endedMs = clock.elapsed();
            QCOMPARE(page->pushButtonSpeaker->text(), QString("clicked detect"));
            QCOMPARE(page->progressBarSpeak->value(), 0);
            QCOMPARE(page->Player()->getPeakValue(), 0);
            testsupport::OwnTimer closing;
            closing.start();
            page.reset();
            closeMs = closing.elapsedMs();
        }
        meter.stop();
        qInfo("the check ended %lld ms after the fault (its read %lld ms); the close took %lld ms; the GUI thread "
              "stopped at most %lld ms of its own time (%lld ms of wall time)",
              endedMs, readEndedMs, closeMs, meter.longestOwnMs(), meter.longestWallMs());
        QVERIFY2(endedMs <= FailureBoundMs, qPrintable(QString::number(endedMs)));
        QVERIFY2(readEndedMs <= FailureBoundMs, qPrintable(QString::number(readEndedMs)));
        QVERIFY2(closeMs <= PauseBoundMs, qPrintable(QString::number(closeMs)));
        QVERIFY2(meter.longestOwnMs() <= PauseBoundMs, qPrintable(QString::number(meter.longestOwnMs())));
    }

    // Closing a check while the stopped server holds its threads (in a read, a write, an open or
    // the listing) returns at once: what waits on the server is interrupted, not waited for.
    void closeDuringAStall_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("reopened");   // the microphone chosen again after the stall
        QTest::newRow("microphone heard") << true << true << false;
        QTest::newRow("microphone list asked") << true << false << false;
        QTest::newRow("microphone check opening") << true << true << true;
        QTest::newRow("test sound playing") << false << true << false;
        QTest::newRow("test sound asked for") << false << false << false;
    }
    void closeDuringAStall()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, started);
        QFETCH(bool, reopened);
        OwnServer server(m_pulse);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const int threadsBefore = testsupport::unnamedThreads();
        testsupport::GuiWorkMeter meter;
        QElapsedTimer sinceFault;
        const auto stopServer = [&] {
            sinceFault.start();
            return server.fault(false);
        };
        std::unique_ptr<PageInterface> page;
        if (microphone) {
            auto *mic = new WidgetMicDetection;
            page.reset(mic);
            mic->SetIndex(3);
            mic->show();
            if (started) {
                mic->Start(false);
                QTRY_COMPARE_WITH_TIMEOUT(mic->findChild<DetectionLabel *>("labelHear")->text(), QString("mic is normal"), 10000);
                QVERIFY(stopServer());
                meter.start();
                if (reopened) {
                    // The check starts anew and asks the stopped server for its output: the
                    // close must cancel that question, not wait for its deadline.
                    const int connected = server.connections();
                    mic->ChangeDevice(SineMic);
                    QTRY_VERIFY_WITH_TIMEOUT(server.connections() > connected, 5000);
                }
            } else {
                QVERIFY(stopServer());
                const int connected = server.connections();
                meter.start();
                mic->Start(false);
                QTRY_VERIFY_WITH_TIMEOUT(server.connections() > connected, 5000);   // the listing waits on it
            }
        } else {
            auto *speaker = new WidgetSpeakerDetection;
            page.reset(speaker);
            speaker->SetIndex(5);
            speaker->show();
            speaker->Start(false);
            if (started) {
                speaker->pushButtonSpeaker->click();
                QTRY_VERIFY_WITH_TIMEOUT(speaker->progressBarSpeak->value() > 0, 10000);
                QVERIFY(stopServer());
                meter.start();
            } else {
                QVERIFY(stopServer());
                const int connected = server.connections();
                meter.start();
                speaker->pushButtonSpeaker->click();
                QTRY_VERIFY_WITH_TIMEOUT(server.connections() > connected, 5000);   // the open waits on it
            }
        }
        testsupport::OwnTimer closing;
        closing.start();
        page.reset();
        const qint64 closeMs = closing.elapsedMs();
        meter.stop();
        // The check's end goes on off the GUI thread; what waited on the server was interrupted,
        // not left to its bound: a wait on the stopped server began at the fault at the earliest,
        // and one left to run would end the engine's ServerTimeoutMs after it began.
        QTRY_VERIFY_WITH_TIMEOUT(
            testsupport::soundLoopThreads() == 0 && testsupport::unnamedThreads() <= threadsBefore, ReleaseAfterMs);
        const qint64 endedMs = sinceFault.elapsed();
        qInfo("the close took %lld ms; the GUI thread stopped at most %lld ms of its own time (%lld ms of wall time); "
              "the check's threads and streams were gone %lld ms after the fault",
              closeMs, meter.longestOwnMs(), meter.longestWallMs(), endedMs);
        QVERIFY2(closeMs <= PauseBoundMs, qPrintable(QString::number(closeMs)));
        QVERIFY2(meter.longestOwnMs() <= PauseBoundMs, qPrintable(QString::number(meter.longestOwnMs())));
        const int serverBoundMs = microphone ? AudioDetection::ServerTimeoutMs : PlayAudio::ServerTimeoutMs;
        QVERIFY2(endedMs <= serverBoundMs * 3 / 4, qPrintable(QString::number(endedMs)));
    }

private:
    mediatest::PulseServer m_pulse;
};

QTEST_MAIN(TestAudioDetection)
#include "tst_audiodetection.moc"
