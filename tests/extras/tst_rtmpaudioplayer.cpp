// The RTMP audio player pulling a tone that ffmpeg publishes to nginx on loopback and playing it on
// a private PulseAudio daemon's default sink, where a recording of the sink's monitor must hold the
// tone; its restart policy, its stop during a blocking read, the addresses it refuses and logs.
#include "mediatest.h"
#include "pulsetest.h"

#include <obslogcatcher.h>
#include <testsupport.h>

#include <extras/audio/tqaudiothread.h>
#include <extras/audio/tqqtaudiooutput.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>

namespace {

// ffmpeg publishing a 440 Hz tone as 48 kHz stereo AAC, until destroyed.
std::unique_ptr<testsupport::Daemon> PublishTone(const QString &url)
{
    auto publisher = std::make_unique<testsupport::Daemon>(
        "ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=48000", "-ac", "2", "-c:a", "aac", "-b:a", "128k",
                              "-f", "flv", url});
    return publisher->start() ? std::move(publisher) : nullptr;
}

struct Tone {
    double rms = 0;
    double hz = 0;
};

// Records the sink's monitor for a while (mono, 16 bit, 48 kHz) and measures loudness and pitch.
Tone RecordSink(const mediatest::PulseServer &pulse, const QString &dir)
{
    const QString path = dir + "/sink.raw";
    QFile::remove(path);
    const testsupport::RunResult run = testsupport::runProgram(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "pulse", "-i", "spk.monitor", "-t", "1.5", "-ac", "1", "-ar",
                   "48000", "-f", "s16le", path},
        pulse.environment(), QString(), 30000);
    Tone tone;
    if (!run.finished || run.exitCode != 0)
        return tone;
    const QByteArray raw = testsupport::readFile(path);
    const auto *samples = reinterpret_cast<const int16_t *>(raw.constData());
    const int n = raw.size() / 2;
    if (n < 4800)
        return tone;
    double sum = 0;
    int crossings = 0;
    for (int i = 2400; i < n; ++i) {   // past the start of the capture
        sum += double(samples[i]) * samples[i];
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    tone.rms = std::sqrt(sum / (n - 2400));
    tone.hz = crossings / 2.0 / ((n - 2400) / 48000.0);
    return tone;
}

} // namespace

class TestRtmpAudioPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void formatTables_data();
    void formatTables();
    void packedFormats_data();
    void packedFormats();
    void addresses_data();
    void addresses();

    void playsTheToneToTheSink();
    void unopenableAddress();
    void refusedAddressIsNeverOpened_data();
    void refusedAddressIsNeverOpened();
    void noRestartAfterTenErrors();
    void stopDuringBlockingRead();
    void refreshSchedulesOneRestart();
    void framesThatChangeLayoutRateOrFormat();
    void stalledSoundServerEndsTheRun();

private:
    mediatest::PulseServer m_pulse;
    std::unique_ptr<mediatest::RtmpServer> m_rtmp = std::make_unique<mediatest::RtmpServer>();
    QTemporaryDir m_dir;
};

void TestRtmpAudioPlayer::initTestCase()
{
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    QVERIFY2(m_rtmp->start(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
}

void TestRtmpAudioPlayer::formatTables_data()
{
    QTest::addColumn<int>("avFormat");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::newRow("u8") << int(AV_SAMPLE_FMT_U8) << 8 << int(QAudioFormat::UnSignedInt);
    QTest::newRow("u8 planar") << int(AV_SAMPLE_FMT_U8P) << 8 << int(QAudioFormat::UnSignedInt);
    QTest::newRow("s16") << int(AV_SAMPLE_FMT_S16) << 16 << int(QAudioFormat::SignedInt);
    QTest::newRow("s16 planar") << int(AV_SAMPLE_FMT_S16P) << 16 << int(QAudioFormat::SignedInt);
    QTest::newRow("s32") << int(AV_SAMPLE_FMT_S32) << 32 << int(QAudioFormat::SignedInt);
    QTest::newRow("s32 planar") << int(AV_SAMPLE_FMT_S32P) << 32 << int(QAudioFormat::SignedInt);
    QTest::newRow("float") << int(AV_SAMPLE_FMT_FLT) << 32 << int(QAudioFormat::Float);
    QTest::newRow("float planar") << int(AV_SAMPLE_FMT_FLTP) << 32 << int(QAudioFormat::Float);
    QTest::newRow("double: left as it was") << int(AV_SAMPLE_FMT_DBL) << 24 << int(QAudioFormat::Unknown);
}

void TestRtmpAudioPlayer::formatTables()
{
    QFETCH(int, avFormat);
    QFETCH(int, size);
    QFETCH(int, type);
    QAudioFormat format;
    format.setSampleSize(24);
    format.setSampleType(QAudioFormat::Unknown);
    TQQtAudioOutput::ApplySampleFormat(avFormat, format);
    QCOMPARE(format.sampleSize(), size);
    QCOMPARE(int(format.sampleType()), type);
}

void TestRtmpAudioPlayer::packedFormats_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("packed");
    QTest::newRow("s16") << 2 << 16 << int(QAudioFormat::SignedInt) << int(AV_SAMPLE_FMT_S16);
    QTest::newRow("s32") << 2 << 32 << int(QAudioFormat::SignedInt) << int(AV_SAMPLE_FMT_S32);
    QTest::newRow("u8") << 1 << 8 << int(QAudioFormat::UnSignedInt) << int(AV_SAMPLE_FMT_U8);
    QTest::newRow("float") << 6 << 32 << int(QAudioFormat::Float) << int(AV_SAMPLE_FMT_FLT);
    QTest::newRow("no channels") << 0 << 16 << int(QAudioFormat::SignedInt) << -1;
    QTest::newRow("signed 8") << 2 << 8 << int(QAudioFormat::SignedInt) << -1;
    QTest::newRow("float 64") << 2 << 64 << int(QAudioFormat::Float) << -1;
}

void TestRtmpAudioPlayer::packedFormats()
{
    QFETCH(int, channels);
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(int, packed);
    QAudioFormat format;
    format.setChannelCount(channels);
    format.setSampleSize(size);
    format.setSampleType(QAudioFormat::SampleType(type));
    QCOMPARE(TQQtAudioOutput::PackedSampleFormat(format), packed);
}

void TestRtmpAudioPlayer::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("logged");
    QTest::newRow("rtmp with key") << "rtmp://127.0.0.1:1935/live/abc123" << true << "rtmp://127.0.0.1:1935/live/****";
    QTest::newRow("rtmps") << "rtmps://media.example.com/app/k?token=s3cret" << true << "rtmps://media.example.com/app/****";
    QTest::newRow("app only") << "rtmp://host/live" << true << "rtmp://host/live";
    QTest::newRow("query only") << "rtmp://host/live?key=x" << true << "rtmp://host/live/****";
    QTest::newRow("http") << "http://127.0.0.1/live/abc" << false << "http://127.0.0.1/live/****";
    QTest::newRow("file") << "file:///etc/passwd" << false << "(not an address)";
    QTest::newRow("no host") << "rtmp:///live/x" << false << "(not an address)";
    QTest::newRow("text") << "not a url" << false << "(not an address)";
}

void TestRtmpAudioPlayer::addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QFETCH(QString, logged);
    QCOMPARE(AudioThread::IsAllowedUrl(url), allowed);
    QCOMPARE(AudioThread::LoggableUrl(url), logged);
}

void TestRtmpAudioPlayer::playsTheToneToTheSink()
{
    testsupport::ObsLogCatcher log;
    const QString url = m_rtmp->url() + "/tonekey77";
    auto publisher = PublishTone(url);
    QVERIFY(publisher);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_rtmp->folder() + "/record/tonekey77.flv").size() > 4000, 15000);

    // Silence first: the sink carries nothing before the player plays.
    QVERIFY(RecordSink(m_pulse, m_dir.path()).rms < 50);

    AudioThread player;
    player.SetRtmpUrl(url);
    player.start();
    Tone tone;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        tone = RecordSink(m_pulse, m_dir.path());
        if (tone.rms > 1000 && std::fabs(tone.hz - 440) < 25)
            break;
    }
    QVERIFY2(tone.rms > 1000, qPrintable(QString("rms %1").arg(tone.rms)));
    QVERIFY2(std::fabs(tone.hz - 440) < 25, qPrintable(QString("pitch %1 Hz").arg(tone.hz)));
    QCOMPARE(player.ErrorCount(), 0);

    // The server goes: reading ends, which is no error, and after a run that played the player
    // restarts at once.
    const int before = player.RestartsScheduled();
    publisher.reset();
    m_rtmp.reset();
    QTRY_VERIFY_WITH_TIMEOUT(player.RestartsScheduled() > before, 30000);
    QCOMPARE(player.RestartDelaysMs().at(before), 0);
    QVERIFY(player.BytesPlayed() > 48000);
    player.Stop();
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains("tonekey77"), qPrintable(line));
    // The run that played logged its start and its end and nothing between: no failure, and the
    // end of the stream counted as no error.
    const QStringList runLines = log.matching("tq-audio-thread.cpp(");
    QVERIFY2(runLines.size() >= 2, qPrintable(runLines.join('\n')));
    QVERIFY2(runLines.at(0).endsWith("-<AudioThread::run>: start AudioThread, err_count = 0."), qPrintable(runLines.at(0)));
    QVERIFY2(runLines.at(1).endsWith("-<AudioThread::run>: closeClear, err_count = 0."), qPrintable(runLines.at(1)));
    // The device's fixed sizes are logged once per output, not with each of some fifty frames a
    // second, and its free room not at each look: those lines were a good part of the player's cost.
    const int sizeLines = log.matching("bufferSize = ").size();
    QVERIFY2(sizeLines >= 1 && sizeLines <= log.matching("start AudioThread").size(), qPrintable(QString::number(sizeLines)));
    QVERIFY(log.matching("bytesFree = ").isEmpty());
}

void TestRtmpAudioPlayer::unopenableAddress()
{
    testsupport::ObsLogCatcher log;
    const quint16 closed = testsupport::freeLoopbackPort();
    AudioThread player;
    player.SetRtmpUrl(QString("rtmp://127.0.0.1:%1/live/hiddenkey").arg(closed));
    player.start();
    QTRY_COMPARE_WITH_TIMEOUT(player.RestartsScheduled(), 1, 20000);
    QCOMPARE(player.ErrorCount(), 1);
    QCOMPARE(player.LastRestartDelayMs(), 1000);
    QVERIFY(player.RestartPending());
    const QStringList warnings = log.matching("avformat_open_input fail, av_errcode=");
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).contains(QString("rtmpUrl = rtmp://127.0.0.1:%1/live/****").arg(closed)), qPrintable(warnings.at(0)));
    QVERIFY(warnings.at(0).contains("tq-audio-thread.cpp(") && warnings.at(0).contains("-<AudioThread::run>: "));
    QVERIFY(log.matching("hiddenkey").isEmpty());
    QCOMPARE(log.matching("closeClear, err_count = 1.").size(), 1);
    player.Stop();
    QVERIFY(!player.RestartPending());
}

void TestRtmpAudioPlayer::refusedAddressIsNeverOpened_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("local file") << "file:///etc/passwd";
    QTest::newRow("http") << "http://127.0.0.1:1/live/x";
    QTest::newRow("concat") << "concat:/etc/passwd|/etc/hostname";
}

void TestRtmpAudioPlayer::refusedAddressIsNeverOpened()
{
    QFETCH(QString, url);
    testsupport::ObsLogCatcher log;
    AudioThread player;
    player.SetRtmpUrl(url);
    player.start();
    QTRY_COMPARE_WITH_TIMEOUT(player.RestartsScheduled(), 1, 20000);
    QCOMPARE(player.ErrorCount(), 1);
    QCOMPARE(log.matching("not an rtmp or rtmps address").size(), 1);
    QCOMPARE(log.matching("avformat_open_input").size(), 0);
    QVERIFY(log.matching("passwd").isEmpty());
    player.Stop();
}

void TestRtmpAudioPlayer::noRestartAfterTenErrors()
{
    AudioThread player;
    player.SetRestartUnitMs(5);
    player.SetRtmpUrl(QString("rtmp://127.0.0.1:%1/live/x").arg(testsupport::freeLoopbackPort()));
    player.start();
    QTRY_COMPARE_WITH_TIMEOUT(player.ErrorCount(), AudioThread::MaxErrors, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(player.isFinished(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(player.RestartsScheduled(), AudioThread::MaxErrors - 1);
    QCOMPARE(player.RestartDelaysMs(), (QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45}));   // errors times the unit
    QVERIFY(!player.RestartPending());
    QVERIFY(!player.isRunning());
}

void TestRtmpAudioPlayer::stopDuringBlockingRead()
{
    // A peer that takes the connection and never says a word: the open blocks in the handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    AudioThread player;
    player.SetRtmpUrl(QString("rtmp://127.0.0.1:%1/live/x").arg(silent.serverPort()));
    player.start();
    QVERIFY(silent.waitForNewConnection(20000));
    QTest::qWait(200);   // well inside the blocking read
    QVERIFY(player.isRunning());
    QElapsedTimer clock;
    clock.start();
    player.Stop();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(player.isFinished());
    QCoreApplication::processEvents();
    QCOMPARE(player.RestartsScheduled(), 0);
    QVERIFY(!player.RestartPending());
}

void TestRtmpAudioPlayer::refreshSchedulesOneRestart()
{
    AudioThread idle;
    idle.RefreshConnectAudioChat();   // never started: not finished, nothing scheduled
    QCOMPARE(idle.RestartsScheduled(), 0);

    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    AudioThread player;
    player.SetRestartUnitMs(60000);   // keep the restart pending while we look
    player.SetRtmpUrl(QString("rtmp://127.0.0.1:%1/live/x").arg(silent.serverPort()));
    player.start();
    QVERIFY(silent.waitForNewConnection(20000));
    player.RefreshConnectAudioChat();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(player.RestartsScheduled(), 1);   // the forced stop's own end is swallowed
    QCOMPARE(player.LastRestartDelayMs(), player.ErrorCount() * 60000);   // the forced stop cut the open
    QVERIFY(player.RestartPending());
    player.Stop();
}

// Decoded frames whose channels, rate or sample format change from one to the next (a stream that
// goes from stereo to 5.1 and to mono, from 48 to 44.1 kHz, to packed 16-bit samples) are each converted as
// what they are: no plane read that the frame lacks, and a second of sound gives a second of the
// device's sound whatever its rate.
void TestRtmpAudioPlayer::framesThatChangeLayoutRateOrFormat()
{
    AVCodecContext *codec = avcodec_alloc_context3(nullptr);
    QVERIFY(codec);
    const auto freeCodec = qScopeGuard([&] { avcodec_free_context(&codec); });
    av_channel_layout_default(&codec->ch_layout, 2);
    codec->sample_rate = 48000;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->frame_size = 1024;
    TQQtAudioOutput output;
    QVERIFY(output.init(codec));
    const QAudioFormat device = output.format();
    const qint64 bytesPerSecond = qint64(device.sampleRate()) * device.channelCount() * device.sampleSize() / 8;
    struct Kind {
        int channels, rate;
        AVSampleFormat format;
    };
    const Kind kinds[] = {{2, 48000, AV_SAMPLE_FMT_FLTP}, {6, 48000, AV_SAMPLE_FMT_FLTP}, {1, 48000, AV_SAMPLE_FMT_FLTP},
                          {1, 44100, AV_SAMPLE_FMT_FLTP}, {2, 44100, AV_SAMPLE_FMT_S16}};
    for (const Kind &kind : kinds) {
        const qint64 before = output.bytesWritten();
        for (int tenth = 0; tenth < 10; ++tenth) {   // a second in frames of 100 ms
            AVFrame *frame = av_frame_alloc();
            QVERIFY(frame);
            const auto freeFrame = qScopeGuard([&] { av_frame_free(&frame); });
            av_channel_layout_default(&frame->ch_layout, kind.channels);
            frame->sample_rate = kind.rate;
            frame->format = kind.format;
            frame->nb_samples = kind.rate / 10;
            QCOMPARE(av_frame_get_buffer(frame, 0), 0);
            for (int i = 0; i < frame->nb_samples; ++i) {
                const double value = 0.25 * std::sin(2 * M_PI * 440 * (tenth * frame->nb_samples + i) / kind.rate);
                for (int c = 0; c < kind.channels; ++c) {
                    if (kind.format == AV_SAMPLE_FMT_S16)
                        reinterpret_cast<int16_t *>(frame->data[0])[i * kind.channels + c] = int16_t(value * 32767);
                    else
                        reinterpret_cast<float *>(frame->extended_data[c])[i] = float(value);
                }
            }
            output.write(frame);
        }
        // What the converter still holds of its filter is less than a millisecond.
        const qint64 written = output.bytesWritten() - before;
        QVERIFY2(std::llabs(written - bytesPerSecond) <= bytesPerSecond / 100,
                 qPrintable(QString("%1 channels at %2 Hz: %3 bytes for a second, %4 wanted")
                                .arg(kind.channels).arg(kind.rate).arg(written).arg(bytesPerSecond)));
    }
    output.release();
}

// The sound server stops answering (SIGSTOP) while the player plays: the run ends by itself within
// about its stall limit, with what it played counted; the restart that follows waits to open on
// the stopped server, and a stop then returns at once instead of at the open's time-out.
void TestRtmpAudioPlayer::stalledSoundServerEndsTheRun()
{
    mediatest::RtmpServer rtmp;
    QString error;
    QVERIFY2(rtmp.start(&error), qPrintable(error));
    const QString url = rtmp.url() + "/stallkey";
    auto publisher = PublishTone(url);
    QVERIFY(publisher);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(rtmp.folder() + "/record/stallkey.flv").size() > 4000, 15000);

    AudioThread player;
    player.SetRtmpUrl(url);
    player.start();
    // Playing: the output is open and sound goes to the server.
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() && QFileInfo(rtmp.folder() + "/record/stallkey.flv").size() > 0 &&
                                 !m_pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(),
                             30000);
    constexpr int ReleaseAfterMs = 20000;
    QVERIFY(m_pulse.stop(ReleaseAfterMs));
    const auto resume = qScopeGuard([&] { m_pulse.resume(); });
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(player.RestartsScheduled() > 0, ReleaseAfterMs);
    const qint64 endedMs = clock.elapsed();
    qInfo("the run ended %lld ms after the server stopped", endedMs);
    QVERIFY2(endedMs < TQQtAudioOutput::StallMs + 3000, qPrintable(QString::number(endedMs)));
    QVERIFY(player.BytesPlayed() > 0);
    QCOMPARE(player.RestartDelaysMs().at(0), 0);   // a run that played restarts at once
    // The restart waits to open the output on the stopped server (up to its time-out).
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() && testsupport::soundLoopThreads() == 1, 10000);
    clock.restart();
    player.Stop();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(player.isFinished());
}

QTEST_GUILESS_MAIN(TestRtmpAudioPlayer)
#include "tst_rtmpaudioplayer.moc"
