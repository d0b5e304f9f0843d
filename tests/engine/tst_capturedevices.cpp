// The capture layer without a libobs core: the format map, V4L2 answers turned into the device
// model (and its debug lines), the audio listing from a private PulseAudio daemon, the format
// choice, the capture sink's states and results, packet reassembly, and test-pattern devices
// captured through the same path as a camera.
#include "fakevideobackend.h"

#include <platform/capture/audiooutput.h>
#include <platform/capture/capturedevice.h>
#include <platform/capture/devicelisting.h>
#include <platform/capture/v4l2backend.h>

#include <obslogcatcher.h>
#include <pulsetest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <signal.h>
#include <unistd.h>

using namespace DirectShow;

Q_DECLARE_METATYPE(DirectShow::VideoInfo)

namespace {

fakev4l2::FrameSize Discrete(uint32_t w, uint32_t h, std::vector<std::pair<uint32_t, uint32_t>> intervals)
{
    fakev4l2::FrameSize size;
    size.width = w;
    size.height = h;
    size.intervals = std::move(intervals);
    return size;
}

VideoInfo Cap(int minCX, int minCY, int maxCX, int maxCY, int granX, int granY, int64_t minI, int64_t maxI, int format)
{
    VideoInfo info;
    info.minCX = minCX;
    info.minCY = minCY;
    info.maxCX = maxCX;
    info.maxCY = maxCY;
    info.granularityCX = granX;
    info.granularityCY = granY;
    info.minInterval = minI;
    info.maxInterval = maxI;
    info.format = format;
    return info;
}

QString Describe(const std::vector<VideoDevice> &devices)
{
    QStringList lines;
    for (const VideoDevice &device : devices) {
        QStringList caps;
        for (const VideoInfo &c : device.caps)
            caps << QString("%1 %2x%3-%4x%5/%6x%7 %8-%9")
                        .arg(c.format).arg(c.minCX).arg(c.minCY).arg(c.maxCX).arg(c.maxCY)
                        .arg(c.granularityCX).arg(c.granularityCY).arg(c.minInterval).arg(c.maxInterval);
        lines << QString("%1|%2|%3|%4").arg(QString::fromStdString(device.name), QString::fromStdString(device.path))
                     .arg(device.hasAudioPin).arg(caps.join(", "));
    }
    return lines.join("\n");
}

// An IT9910 box at PATH: a transport-stream device with one MPEG format.
fakev4l2::Device It9910Box(const std::string &path)
{
    fakev4l2::Device device;
    device.path = path;
    device.card = "IT9910 box";
    fakev4l2::Format mpeg;
    mpeg.pixelFormat = V4L2_PIX_FMT_MPEG;
    device.formats = {mpeg};
    return device;
}

// 640 x 480 at 30 frames a second from the device at path, its frames dropped.
VideoCaptureSettings VgaSettings(const std::string &path, const std::string &name = {})
{
    VideoCaptureSettings video;
    video.name = name;
    video.path = path;
    video.cx = 640;
    video.cy = 480;
    video.frameInterval = 333333;
    video.callback = [](const VideoCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) {};
    return video;
}

// A transport stream as a Hauppauge box sends it, made by ffmpeg: H.264 video and an AAC sine on
// the row's packet ids, cut into the chunks a capture node hands over. Empty when ffmpeg failed.
std::vector<std::vector<uint8_t>> MakeHauppaugeChunks(const QString &folder)
{
    const QString file = folder + "/hdpvr.ts";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x480:rate=30", "-f", "lavfi",
                            "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-f", "mpegts", "-streamid",
                            "0:0x1011", "-streamid", "1:0x1100", file});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile ts(file);
    if (!ts.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = ts.readAll();
    std::vector<std::vector<uint8_t>> chunks;
    constexpr int Chunk = 188 * 32;
    for (int at = 0; at < bytes.size(); at += Chunk) {
        const QByteArray part = bytes.mid(at, Chunk);
        chunks.emplace_back(part.begin(), part.end());
    }
    return chunks;
}

// Made once per program: x264 is slow on a busy machine.
std::vector<std::vector<uint8_t>> HauppaugeChunks(const QString &folder)
{
    static const std::vector<std::vector<uint8_t>> chunks = MakeHauppaugeChunks(folder);
    return chunks;
}

fakev4l2::Device HauppaugeBox(const std::string &path, std::vector<std::vector<uint8_t>> chunks)
{
    fakev4l2::Device device;
    device.card = "Hauppauge HD PVR Capture";
    device.path = path;
    fakev4l2::Format mpeg;
    mpeg.pixelFormat = V4L2_PIX_FMT_MPEG;
    device.formats = {mpeg};
    device.chunks = std::move(chunks);
    return device;
}

// Whether 16-bit samples hold more than a whisper.
bool Loud(const QByteArray &sound)
{
    for (int i = 0; i + 1 < sound.size(); i += 2)
        if (std::abs(int16_t(uint8_t(sound[i]) | (uint8_t(sound[i + 1]) << 8))) > 1000)
            return true;
    return false;
}

// Where the nodes of a machine sit, as udev tells: a camera's node video0 on interface 1-4:1.0 of
// the USB device 1-4 (ID_PATH "pci-0000:00:14.0-usb-0:4:1.0"), a camera video2 behind port 1 of a
// hub on port 4 that udev recorded no ID_PATH for, and a platform device's node video1 on no USB
// device. Any other node is unknown.
class MachineLookup : public NodeDeviceLookup {
public:
    NodeDeviceInfo Find(const std::string &kernelName) const override
    {
        ++finds;
        const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        if (kernelName == "video0")
            return {usb, "1-4:1.0", "pci-0000:00:14.0-usb-0:4:1.0"};
        if (kernelName == "video1")
            return {std::string(), std::string(), "platform-vivid.0"};
        if (kernelName == "video2")
            return {usb + "/1-4.1", "1-4.1:1.0", std::string()};
        return {};
    }
    mutable std::atomic<int> finds{0};   // look-ups asked of the device tree
};

// That machine's dev/ under root: its nodes (plain files) and the by-id link of video0.
bool LayDevFolder(const QString &root)
{
    bool ok = QDir(root).mkpath("dev/v4l/by-id");
    for (const char *name : {"video0", "video1", "video2"}) {
        QFile node(root + "/dev/" + name);
        ok = ok && node.open(QIODevice::WriteOnly);
    }
    return ok && symlink("../../video0", qPrintable(root + "/dev/v4l/by-id/usb-Cam-video-index0")) == 0;
}

// Nodes of recorded answers whose USB devices come from a V4L2 backend's look-ups.
class TreeBackend : public fakev4l2::Backend {
public:
    TreeBackend(std::vector<fakev4l2::Device> devices, std::shared_ptr<VideoBackend> tree)
        : fakev4l2::Backend(std::move(devices)), m_tree(std::move(tree))
    {
    }
    UsbPlace UsbPlaceOf(const std::string &path) override { return m_tree->UsbPlaceOf(path); }

private:
    std::shared_ptr<VideoBackend> m_tree;
};

// A transport stream whose AC-3 sound changes between frames as a broadcast does at an ad break:
// a second each of 5.1 at 48 kHz (a 440 Hz tone), stereo at 48 kHz (550 Hz), stereo at 44.1 kHz
// (660 Hz) and mono at 48 kHz (880 Hz), so the layout and the rate change alone and together; each
// cut by ffmpeg with the Hauppauge row's packet ids and joined byte for byte. Empty, with the
// reason in error, when ffmpeg failed or the joined stream does not carry the changes (checked
// with ffprobe).
std::vector<std::vector<uint8_t>> MakeChangingSoundChunks(const QString &folder, QString &error)
{
    struct Segment {
        int frequency, rate, channels;
    };
    const Segment segments[] = {{440, 48000, 6}, {550, 48000, 2}, {660, 44100, 2}, {880, 48000, 1}};
    QByteArray joined;
    for (const Segment &segment : segments) {
        const QString file = QString("%1/%2.ts").arg(folder).arg(segment.frequency);
        const testsupport::RunResult made = testsupport::runProgram(
            "ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f", "lavfi", "-i",
             QString("sine=frequency=%1:sample_rate=%2").arg(segment.frequency).arg(segment.rate), "-t", "1", "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "ac3", "-ac",
             QString::number(segment.channels), "-ar", QString::number(segment.rate), "-f", "mpegts", "-streamid",
             "0:0x1011", "-streamid", "1:0x1100", file},
            QProcessEnvironment::systemEnvironment(), QString(), 120000);
        QFile ts(file);
        if (!made.finished || made.exitCode != 0 || !ts.open(QIODevice::ReadOnly)) {
            error = "ffmpeg: " + QString::fromUtf8(made.err);
            return {};
        }
        joined += ts.readAll();
    }
    const QString all = folder + "/changing.ts";
    QFile out(all);
    if (!out.open(QIODevice::WriteOnly) || out.write(joined) != joined.size()) {
        error = "cannot write " + all;
        return {};
    }
    out.close();
    // One line per audio frame: its duration in 90 kHz ticks (1536 samples: 2880 at 48 kHz, 3134
    // at 44.1 kHz) and its channel count.
    const testsupport::RunResult probe = testsupport::runProgram(
        "ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "frame=channels,pkt_duration", "-of",
                    "compact=p=0:nk=1", all},
        QProcessEnvironment::systemEnvironment(), QString(), 60000);
    QVector<QPair<QString, int>> runs;
    for (const QByteArray &line : probe.out.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() < 2)
            continue;
        const QString kind = QString("%1 channels, %2").arg(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[0]));
        if (runs.isEmpty() || runs.last().first != kind)
            runs.append({kind, 0});
        ++runs.last().second;
    }
    QStringList kinds;
    for (const auto &run : runs)
        if (run.second > 2)   // the frame at a join may keep the duration of the one before it
            kinds << run.first;
    const QStringList wanted{"6 channels, 2880", "2 channels, 2880", "2 channels, 3134", "1 channels, 2880"};
    if (kinds != wanted) {
        error = "the joined stream's sound is " + kinds.join("; ");
        return {};
    }
    std::vector<std::vector<uint8_t>> chunks;
    constexpr int Chunk = 188 * 32;
    for (int at = 0; at < joined.size(); at += Chunk) {
        const QByteArray part = joined.mid(at, Chunk);
        chunks.emplace_back(part.begin(), part.end());
    }
    return chunks;
}

// The tone of each 100 ms of 16-bit mono sound at rate, rounded to the nearest of tones within
// 20 Hz; 0 for near-silence or anything else (a window across a change). The pitch is read from
// the wave's own periods (the spacing of its upward zero crossings), not from the crossings a
// window holds: a late write on a busy machine leaves gaps of silence, and a 550 Hz tone sounding
// for 80 ms of a window has the crossings of 440 Hz over the whole of it.
QVector<int> TonesByWindow(const QByteArray &sound, int rate, const QVector<int> &tones)
{
    QVector<int> heard;
    const int window = rate / 10;
    const auto *samples = reinterpret_cast<const int16_t *>(sound.constData());
    const int count = sound.size() / 2;
    for (int start = 0; start + window <= count; start += window) {
        double energy = 0;
        std::vector<int> periods;
        int lastRise = -1;
        for (int i = start; i < start + window; ++i) {
            energy += double(samples[i]) * samples[i];
            if (i > start && samples[i - 1] < 0 && samples[i] >= 0) {
                if (lastRise >= 0)
                    periods.push_back(i - lastRise);
                lastRise = i;
            }
        }
        int tone = 0;
        if (std::sqrt(energy / window) > 300 && periods.size() >= 5) {
            // The periods near the middle one: a gap or a cut wave makes a few far longer or shorter.
            std::vector<int> sorted = periods;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const int middle = sorted[sorted.size() / 2];
            double sum = 0;
            int kept = 0;
            for (int period : periods)
                if (period * 4 >= middle * 3 && period * 4 <= middle * 5) {
                    sum += period;
                    ++kept;
                }
            // What sounds at that pitch covers at least a third of the window.
            if (sum * 3 >= window) {
                const double frequency = rate * kept / sum;
                for (int candidate : tones)
                    if (std::abs(frequency - candidate) <= 20)
                        tone = candidate;
            }
        }
        heard << tone;
    }
    return heard;
}

// Runs of one tone in what was heard, silence and other windows left out: (tone, windows). A
// run of one or two windows is a click (a late write on a busy machine cuts a wave), not a tone.
QVector<QPair<int, int>> ToneRuns(const QVector<int> &heard)
{
    QVector<QPair<int, int>> windows;
    for (int tone : heard) {
        if (tone == 0)
            continue;
        if (!windows.isEmpty() && windows.last().first == tone)
            ++windows.last().second;
        else
            windows.append({tone, 1});
    }
    QVector<QPair<int, int>> runs;
    for (const auto &run : windows) {
        if (run.second <= 2)
            continue;
        if (!runs.isEmpty() && runs.last().first == run.first)
            runs.last().second += run.second;
        else
            runs.append(run);
    }
    return runs;
}

// The sound server's process id, from the pid file the daemon keeps in its runtime folder.
pid_t PulseDaemonPid(const mediatest::PulseServer &pulse)
{
    QFile file(pulse.environment().value("XDG_RUNTIME_DIR") + "/pulse/pid");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readAll().trimmed().toInt());
}

} // namespace

class TestCaptureDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { UnplugAllTestPatterns(); }

    void formatOfFourcc_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("format");
        QTest::newRow("I420") << QByteArray("I420") << true << 200;
        QTest::newRow("IYUV") << QByteArray("IYUV") << true << 200;
        QTest::newRow("NV12") << QByteArray("NV12") << true << 201;
        QTest::newRow("YV12") << QByteArray("YV12") << true << 202;
        QTest::newRow("RGB2") << QByteArray("RGB2") << true << 101;
        QTest::newRow("RGB4") << QByteArray("RGB4") << true << 101;
        QTest::newRow("ARGB") << QByteArray("ARGB") << true << 100;
        QTest::newRow("YVYU") << QByteArray("YVYU") << true << 300;
        QTest::newRow("YUY2") << QByteArray("YUY2") << true << 301;
        QTest::newRow("UYVY") << QByteArray("UYVY") << true << 302;
        QTest::newRow("HDYC") << QByteArray("HDYC") << true << 303;
        QTest::newRow("MJPG") << QByteArray("MJPG") << true << 400;
        QTest::newRow("H264") << QByteArray("H264") << true << 401;
        QTest::newRow("lower-case yuy2") << QByteArray("yuy2") << false << 0;
        QTest::newRow("YUYV is V4L2's name") << QByteArray("YUYV") << false << 0;
    }
    void formatOfFourcc()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, known);
        QFETCH(int, format);
        int got = 0;
        QCOMPARE(VideoFormatOfFourcc(Fourcc(code[0], code[1], code[2], code[3]), got), known);
        if (known)
            QCOMPARE(got, format);
    }

    void formatOfV4l2_data()
    {
        QTest::addColumn<uint>("pixelFormat");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("format");
        QTest::newRow("YUYV as YUY2") << uint(V4L2_PIX_FMT_YUYV) << true << 301;
        QTest::newRow("YU12 as I420") << uint(V4L2_PIX_FMT_YUV420) << true << 200;
        QTest::newRow("YV12") << uint(V4L2_PIX_FMT_YVU420) << true << 202;
        QTest::newRow("NV12") << uint(V4L2_PIX_FMT_NV12) << true << 201;
        QTest::newRow("UYVY") << uint(V4L2_PIX_FMT_UYVY) << true << 302;
        QTest::newRow("YVYU") << uint(V4L2_PIX_FMT_YVYU) << true << 300;
        QTest::newRow("MJPG") << uint(V4L2_PIX_FMT_MJPEG) << true << 400;
        QTest::newRow("H264") << uint(V4L2_PIX_FMT_H264) << true << 401;
        QTest::newRow("XBGR32 as RGB4") << uint(V4L2_PIX_FMT_XBGR32) << true << 101;
        QTest::newRow("ABGR32 as ARGB") << uint(V4L2_PIX_FMT_ABGR32) << true << 100;
        QTest::newRow("Bayer is not delivered") << uint(V4L2_PIX_FMT_SGRBG8) << false << 0;
    }
    void formatOfV4l2()
    {
        QFETCH(uint, pixelFormat);
        QFETCH(bool, known);
        QFETCH(int, format);
        int got = 0;
        QCOMPARE(VideoFormatOfV4l2(pixelFormat, got), known);
        if (known) {
            QCOMPARE(got, format);
            int back = 0;
            QVERIFY(VideoFormatOfV4l2(V4l2PixelFormatOf(format), back));
            QCOMPARE(back, format);
        }
    }

    // Recorded V4L2 answers and the device model made of them.
    void listing_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("expected");
        QTest::newRow("discrete sizes, intervals as a range")
            << 0 << "Cam|/dev/v4l/by-id/usb-cam-video-index0|0|301 640x480-640x480/1x1 333333-666666, 301 1280x720-1280x720/1x1 333333-333333";
        QTest::newRow("stepwise size with grid, stepwise intervals")
            << 1 << "Grid|/dev/video3|0|200 320x240-1280x720/8x8 333333-1000000";
        QTest::newRow("continuous size: grid of 1")
            << 2 << "Cont|/dev/video4|0|201 160x120-1920x1080/1x1 166833-166833";
        QTest::newRow("unknown pixel formats are skipped")
            << 3 << "Bayer|/dev/video5|0|400 640x480-640x480/1x1 400000-400000";
        QTest::newRow("metadata node is not listed") << 4 << "";
        QTest::newRow("node that cannot list formats is not listed") << 5 << "";
        QTest::newRow("transport-stream row by name, never probed")
            << 6 << "Hauppauge HD PVR Capture 2|/dev/video8|1|401 720x480-720x480/1x1 166833-166833";
        QTest::newRow("MPEG format without a known name: the TS Out row")
            << 7 << "Grabber|/dev/video9|1|401 720x480-720x480/1x1 166833-166833";
        QTest::newRow("IT9910 is not a row of the listing") << 8 << "IT9910 box|/dev/video10|0|";
    }
    void listing()
    {
        QFETCH(int, scenario);
        QFETCH(QString, expected);
        fakev4l2::Device device;
        fakev4l2::Format format;
        switch (scenario) {
        case 0:
            device.path = "/dev/v4l/by-id/usb-cam-video-index0";
            device.card = "Cam";
            format.pixelFormat = V4L2_PIX_FMT_YUYV;
            format.sizes = {Discrete(640, 480, {{1, 30}, {1, 15}}), Discrete(1280, 720, {{1, 30}})};
            device.formats = {format};
            break;
        case 1: {
            device.path = "/dev/video3";
            device.card = "Grid";
            fakev4l2::FrameSize size;
            size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
            size.minW = 320, size.maxW = 1280, size.stepW = 8, size.minH = 240, size.maxH = 720, size.stepH = 8;
            size.stepwiseIntervals = true;
            size.intervals = {{1, 30}, {1, 10}};
            format.pixelFormat = V4L2_PIX_FMT_YUV420;
            format.sizes = {size};
            device.formats = {format};
            break;
        }
        case 2: {
            device.path = "/dev/video4";
            device.card = "Cont";
            fakev4l2::FrameSize size;
            size.type = V4L2_FRMSIZE_TYPE_CONTINUOUS;
            size.minW = 160, size.maxW = 1920, size.stepW = 1, size.minH = 120, size.maxH = 1080, size.stepH = 1;
            format.pixelFormat = V4L2_PIX_FMT_NV12;
            format.sizes = {size};   // no interval answers: the default interval
            device.formats = {format};
            break;
        }
        case 3: {
            device.path = "/dev/video5";
            device.card = "Bayer";
            fakev4l2::Format bayer;
            bayer.pixelFormat = V4L2_PIX_FMT_SGRBG8;
            bayer.sizes = {Discrete(640, 480, {{1, 30}})};
            format.pixelFormat = V4L2_PIX_FMT_MJPEG;
            format.sizes = {Discrete(640, 480, {{1, 25}})};
            device.formats = {bayer, format};
            break;
        }
        case 4:
            device.path = "/dev/video6";
            device.card = "Cam";
            device.deviceCaps = V4L2_CAP_META_CAPTURE;
            break;
        case 5:
            device.path = "/dev/video7";
            device.card = "Odd";
            device.enumFormatError = -ENOTTY;
            break;
        case 6:
            device.path = "/dev/video8";
            device.card = "Hauppauge HD PVR Capture 2";
            device.enumFormatError = -EIO;   // never asked
            break;
        case 7:
            device.path = "/dev/video9";
            device.card = "Grabber";
            format.pixelFormat = V4L2_PIX_FMT_MPEG;
            device.formats = {format};
            break;
        case 8:
            device.path = "/dev/video10";
            device.card = "IT9910 box";
            break;
        }
        fakev4l2::Backend backend({device});
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(backend, devices));
        QCOMPARE(Describe(devices), expected);
    }

    // Each listed capability leaves its three debug lines, filled from the node's sizes and intervals.
    void capabilityDebugLines()
    {
        fakev4l2::Device device;
        device.path = "/dev/video3";
        device.card = "Lines";
        fakev4l2::Format yuyv;
        yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
        yuyv.sizes = {Discrete(640, 480, {{1, 30}, {1, 15}})};
        fakev4l2::FrameSize grid;
        grid.type = V4L2_FRMSIZE_TYPE_STEPWISE;
        grid.minW = 320, grid.maxW = 1280, grid.stepW = 8, grid.minH = 240, grid.maxH = 720, grid.stepH = 4;
        grid.stepwiseIntervals = true;
        grid.intervals = {{1, 30}, {1, 10}};
        fakev4l2::Format i420;
        i420.pixelFormat = V4L2_PIX_FMT_YUV420;
        i420.sizes = {grid};
        device.formats = {yuyv, i420};
        fakev4l2::Backend backend({device});
        testsupport::ObsLogCatcher log;
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(backend, devices));
        QCOMPARE(devices.size(), size_t(1));
        QStringList lines;
        for (const QString &line : log.lines(LOG_DEBUG))
            if (line.contains("-<DirectShow::EnumVideoCap>: "))
                lines << line.mid(line.indexOf("-<DirectShow::EnumVideoCap>: ") + 29);
        QCOMPARE(lines, (QStringList{
                            "format=301, granularityCX=1, granularityCY=1, minCX=640, maxCX=640, minCY=480, maxCY=480\n",
                            "minInterval=333333 , maxInterval=666666",
                            "minInterval=333333, maxInterval=666666 \n",
                            "format=200, granularityCX=8, granularityCY=4, minCX=320, maxCX=1280, minCY=240, maxCY=720\n",
                            "minInterval=333333 , maxInterval=1000000",
                            "minInterval=333333, maxInterval=1000000 \n"}));

        // A transport-stream row is fixed, not collected: no lines.
        fakev4l2::Backend boxes({It9910Box("/dev/video10")});
        testsupport::ObsLogCatcher quiet;
        QVERIFY(ListVideoDevices(boxes, devices));
        QVERIFY(quiet.matching("DirectShow::EnumVideoCap").isEmpty());
    }

    // Capture sources of the sound server with their ids and formats; monitors are no capture
    // devices; a Decklink card's audio is listed only beside a Decklink video device.
    void audioDevices()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        // Sine sources: mono 32-bit float at the rate asked for.
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=room", "rate=44100",
                              "source_properties=device.description=RoomMic"}).isNull());
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=deck", "rate=48000",
                              "source_properties=device.description=DecklinkDuoAudio"}).isNull());
        const auto describe = [](const std::vector<AudioDevice> &devices) {
            QStringList found;
            for (const AudioDevice &device : devices) {
                QString text = QString::fromStdString(device.name) + "|" + QString::fromStdString(device.path);
                for (const AudioInfo &cap : device.caps)
                    text += QString("|%1 %2-%3/%4 %5-%6/%7").arg(cap.format).arg(cap.channelsMin).arg(cap.channelsMax)
                                .arg(cap.channelsStep).arg(cap.rateMin).arg(cap.rateMax).arg(cap.rateStep);
                found << text;
            }
            return found;
        };
        std::vector<AudioDevice> devices{AudioDevice{}};
        QVERIFY(ListAudioDevices(devices));
        QCOMPARE(describe(devices), QStringList{"RoomMic|room|101 1-1/1 44100-44100/1"});

        PlugTestPattern([] {
            TestPatternSpec spec;
            spec.name = "Decklink Mini Recorder";
            return spec;
        }());
        QVERIFY(ListAudioDevices(devices));
        QCOMPARE(describe(devices),
                 (QStringList{"RoomMic|room|101 1-1/1 44100-44100/1", "DecklinkDuoAudio|deck|101 1-1/1 48000-48000/1"}));

        QVERIFY(AcceptAudioDeviceName("Line In", false));
        QVERIFY(!AcceptAudioDeviceName("Blackmagic Decklink 4K", false));
        QVERIFY(AcceptAudioDeviceName("Blackmagic Decklink 4K", true));
        QVERIFY(AcceptAudioDeviceName("DeckLink", false));   // the rule is case-sensitive
    }

    // A camera's own microphone: the PulseAudio source below the camera's USB device, recorded while
    // the camera runs.
    void cameraMicrophone()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        const QString usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=cammic", "rate=32000",
                              "source_properties='device.description=CamMic sysfs.path=" + usb + "/1-4:1.3/sound/card2'"})
                     .isNull());
        // Another device whose path merely starts with the same text.
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=othermic", "rate=48000",
                              "source_properties='device.description=OtherMic sysfs.path=" + usb + "0/1-40:1.3/sound/card3'"})
                     .isNull());
        AudioDevice found;
        QVERIFY(!FindDeviceMicrophone(usb.toStdString() + "1", found));
        QVERIFY(FindDeviceMicrophone(usb.toStdString(), found));
        QCOMPARE(found.path, std::string("cammic"));

        TestPatternSpec spec;
        spec.name = "Cam With Mic";
        spec.usbDevice = usb.toStdString();
        const std::string path = PlugTestPattern(spec);
        TestPatternSpec bare;
        bare.name = "Cam Without Mic";
        const std::string barePath = PlugTestPattern(bare);

        std::mutex mutex;
        size_t bytes = 0;
        bool heard = false;
        std::vector<int64_t> starts;
        CaptureDevice capture;
        VideoCaptureSettings video = VgaSettings(path, spec.name);
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        // The callback runs on the capture thread: it only records, the verdicts are below.
        audio.callback = [&](const AudioCaptureSettings &, const uint8_t *data, size_t size, int64_t start, int64_t) {
            std::lock_guard<std::mutex> lock(mutex);
            bytes += size;
            starts.push_back(start);
            for (size_t i = 0; i + 1 < size; i += 2)
                heard = heard || std::abs(int16_t(data[i] | (data[i + 1] << 8))) > 1000;
        };
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.name, std::string("CamMic"));
        QCOMPARE(audio.path, std::string("cammic"));
        QCOMPARE(audio.sampleRate, 32000);
        QCOMPARE(audio.channels, 1);
        QCOMPARE(audio.format, int(AudioFormatPcm16));
        DeviceId id;
        QVERIFY(capture.AudioDeviceIdOf(id));
        QCOMPARE(id.name, std::string("CamMic"));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), 0);
        const auto recorded = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return bytes;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recorded() >= 32000 * 2 / 5, 30000);   // 200 ms of sound
        capture.Stop();
        {
            std::lock_guard<std::mutex> lock(mutex);
            QVERIFY(heard);   // the sine, not silence
            QVERIFY(std::is_sorted(starts.begin(), starts.end()));
        }

        // A camera without a microphone of its own has no audio to give.
        CaptureDevice plain;
        VideoCaptureSettings plainVideo = video;
        plainVideo.name = bare.name;
        plainVideo.path = barePath;
        QVERIFY(plain.SetVideoConfig(&plainVideo));
        AudioCaptureSettings none;
        none.fromVideoDevice = true;
        QVERIFY(!plain.SetAudioConfig(&none));
        QVERIFY(!plain.AudioDeviceIdOf(id));
    }

    // Which capture source is the camera's own: its kernel path under the camera's USB device, in
    // either of the forms sources give it, else its bus path on one of the device's interfaces.
    void microphonePairing_data()
    {
        QTest::addColumn<QString>("usbDevice");
        QTest::addColumn<QString>("usbBusPath");
        QTest::addColumn<QString>("sourceSysfs");
        QTest::addColumn<QString>("sourceBus");
        QTest::addColumn<bool>("paired");
        const QString usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        const QString bus = "pci-0000:00:14.0-usb-0:4";
        const QString card = usb + "/1-4:1.3/sound/card2";
        QTest::newRow("kernel path below") << usb << QString() << card << QString() << true;
        QTest::newRow("source with /sys") << usb << QString() << "/sys" + card << QString() << true;
        QTest::newRow("device with /sys and slash") << "/sys" + usb + "/" << QString() << card << QString() << true;
        QTest::newRow("port 40 is not port 4") << usb << bus << "/devices/pci0000:00/0000:00:14.0/usb1/1-40/1-40:1.3/sound/card3"
                                               << "pci-0000:00:14.0-usb-0:40:1.3" << false;
        QTest::newRow("the device itself is no source") << usb << QString() << usb << QString() << false;
        QTest::newRow("bus path only") << usb << bus << QString() << bus + ":1.3" << true;
        QTest::newRow("bus path, no kernel path of the camera") << QString() << bus << card << bus + ":1.3" << true;
        QTest::newRow("bus path of the hub's port 4.1") << usb << bus << QString() << "pci-0000:00:14.0-usb-0:4.1:1.0"
                                                        << false;
        QTest::newRow("bus path of port 40") << usb << bus << QString() << "pci-0000:00:14.0-usb-0:40:1.3" << false;
        QTest::newRow("bus path, camera's unknown") << usb << QString() << QString() << bus + ":1.3" << false;
        QTest::newRow("kernel path elsewhere decides") << usb << bus << "/devices/pci0000:00/0000:00:1f.3/sound/card0"
                                                       << bus + ":1.3" << false;
        QTest::newRow("no hardware") << usb << bus << QString() << QString() << false;
    }
    void microphonePairing()
    {
        QFETCH(QString, usbDevice);
        QFETCH(QString, usbBusPath);
        QFETCH(QString, sourceSysfs);
        QFETCH(QString, sourceBus);
        QFETCH(bool, paired);
        AudioDevice source;
        source.sysfsPath = sourceSysfs.toStdString();
        source.busPath = sourceBus.toStdString();
        QCOMPARE(SourceOnUsbDevice(usbDevice.toStdString(), usbBusPath.toStdString(), source), paired);
    }

    // The USB device's bus path from its video node's: the interface's part cut off.
    void usbDeviceBusPath_data()
    {
        QTest::addColumn<QString>("nodeIdPath");
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("device");
        QTest::newRow("pci") << "pci-0000:00:14.0-usb-0:4:1.0" << "1-4:1.0" << "pci-0000:00:14.0-usb-0:4";
        QTest::newRow("behind a hub") << "pci-0000:00:14.0-usb-0:4.1:1.0" << "1-4.1:1.0" << "pci-0000:00:14.0-usb-0:4.1";
        QTest::newRow("platform host") << "platform-xhci-hcd.0.auto-usb-0:1:1.2" << "1-1:1.2"
                                       << "platform-xhci-hcd.0.auto-usb-0:1";
        QTest::newRow("another interface") << "pci-0000:00:14.0-usb-0:4:1.0" << "1-4:1.2" << QString();
        QTest::newRow("no interface") << "pci-0000:00:14.0-usb-0:4:1.0" << "1-4" << QString();
        QTest::newRow("nothing before it") << ":1.0" << "1-4:1.0" << QString();
    }
    void usbDeviceBusPath()
    {
        QFETCH(QString, nodeIdPath);
        QFETCH(QString, interfaceName);
        QFETCH(QString, device);
        QCOMPARE(QString::fromStdString(UsbDeviceBusPath(nodeIdPath.toStdString(), interfaceName.toStdString())), device);
    }

    // A sound server whose sources give only their bus path, or their kernel path under /sys: the
    // camera still finds its own microphone among them.
    void cameraMicrophoneByOtherPaths()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=busmic", "rate=16000",
                              "source_properties='device.description=BusMic device.bus_path=pci-0000:00:14.0-usb-0:7:1.3'"})
                     .isNull());
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=hubmic", "rate=48000",
                              "source_properties='device.description=HubMic device.bus_path=pci-0000:00:14.0-usb-0:7.2:1.3'"})
                     .isNull());
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=sysmic", "rate=22050",
                              "source_properties='device.description=SysMic "
                              "sysfs.path=/sys/devices/pci0000:00/0000:00:14.0/usb1/1-9/1-9:1.3/sound/card4'"})
                     .isNull());
        AudioDevice found;
        QVERIFY(FindDeviceMicrophone("/devices/pci0000:00/0000:00:14.0/usb1/1-9", found));
        QCOMPARE(found.path, std::string("sysmic"));
        QVERIFY(!FindDeviceMicrophone("/devices/pci0000:00/0000:00:14.0/usb1/1-7", found));

        TestPatternSpec spec;
        spec.name = "Cam On Port 7";
        spec.usbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-7";
        spec.usbBusPath = "pci-0000:00:14.0-usb-0:7";
        const std::string path = PlugTestPattern(spec);
        CaptureDevice capture;
        VideoCaptureSettings video = VgaSettings(path, spec.name);
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.name, std::string("BusMic"));
        QCOMPARE(audio.path, std::string("busmic"));
        QCOMPARE(audio.sampleRate, 16000);
    }

    // A capture card's crossbar page: its inputs, and the standards of the current input once it
    // has some; changes reach the device and are refused while it captures. A webcam has no page,
    // and no card has a second switch in front of the first.
    void crossbarPage()
    {
        TestPatternSpec card;
        card.name = "Pattern Capture Card";
        card.inputs = {{"Composite 1", V4L2_INPUT_TYPE_CAMERA, 0},
                       {"S-Video 2", V4L2_INPUT_TYPE_CAMERA, 0},
                       {"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL_B | V4L2_STD_NTSC_M | V4L2_STD_SECAM_K}};
        const std::string path = PlugTestPattern(card);
        const auto describe = [](const std::vector<VideoControl> &controls) {
            QStringList lines;
            for (const VideoControl &control : controls) {
                QStringList items;
                for (const std::string &item : control.items)
                    items << QString::fromStdString(item);
                lines << QString("%1=%2 of %3 [%4]")
                             .arg(QString::fromStdString(control.name))
                             .arg(control.value)
                             .arg(control.maximum + 1)
                             .arg(items.join(", "));
            }
            return lines;
        };
        CaptureDevice capture;
        VideoCaptureSettings video = VgaSettings(path);
        QVERIFY(capture.SetVideoConfig(&video));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(describe(capture.PropertyControls(2)),
                 QStringList{"Video Input=0 of 3 [Composite 1, S-Video 2, Television]"});
        QVERIFY(capture.SetPropertyControl(2, CrossbarInputControl, 2));
        QVERIFY(!capture.SetPropertyControl(2, CrossbarInputControl, 3));
        QCOMPARE(describe(capture.PropertyControls(2)),
                 (QStringList{"Video Input=2 of 3 [Composite 1, S-Video 2, Television]",
                              "Video Standard=0 of 3 [PAL-B, NTSC-M, SECAM-K]"}));
        QVERIFY(capture.SetPropertyControl(2, CrossbarStandardControl, 1));
        QVERIFY(!capture.SetPropertyControl(2, CrossbarStandardControl, 3));
        int error = 0;
        auto node = CurrentVideoBackend()->OpenNode(path, error);
        QVERIFY(node);
        v4l2_std_id standard = 0;
        QCOMPARE(node->GetStd(standard), 0);
        QCOMPARE(standard, v4l2_std_id(V4L2_STD_NTSC_M));
        QCOMPARE(describe(capture.PropertyControls(2)).value(1), QString("Video Standard=1 of 3 [PAL-B, NTSC-M, SECAM-K]"));
        QCOMPARE(capture.Start(), 0);
        QVERIFY(!capture.SetPropertyControl(2, CrossbarInputControl, 0));   // the card is busy capturing
        int input = -1;
        QCOMPARE(node->GetInput(input), 0);
        QCOMPARE(input, 2);
        capture.Stop();

        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        QVERIFY(capture.PropertyControls(3).empty());
        QVERIFY(lines.contains("Failed to find crossbar2"));
        CaptureDevice webcam;
        VideoCaptureSettings plain = video;
        plain.path = PlugTestPattern(TestPatternSpec{});
        QVERIFY(webcam.SetVideoConfig(&plain));
        lines.clear();
        QVERIFY(webcam.PropertyControls(2).empty());
        QVERIFY(!webcam.SetPropertyControl(2, CrossbarInputControl, 0));
        SetLogHook(nullptr, nullptr);
        QVERIFY(lines.contains("Failed to find crossbar"));
        QVERIFY(lines.contains("Could not find filter to open dialog type: 2 with"));
        QVERIFY(!webcam.PropertyControls(0).empty());   // its own controls are still there
    }

    // Connecting a card whose switch has no input chosen chooses the first; a switch that answers
    // neither leaves the device unconnected.
    void crossbarConnection_data()
    {
        QTest::addColumn<int>("inputBefore");
        QTest::addColumn<int>("inputError");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("inputAfter");
        QTest::newRow("on its second input") << 1 << 0 << true << 1;
        QTest::newRow("none chosen") << -1 << 0 << true << 0;
        QTest::newRow("switch broken") << -1 << int(-EIO) << false << -1;
    }
    void crossbarConnection()
    {
        QFETCH(int, inputBefore);
        QFETCH(int, inputError);
        QFETCH(bool, connected);
        QFETCH(int, inputAfter);
        fakev4l2::Device device;
        device.path = "/dev/video20";
        device.card = "Recorded Capture Card";
        fakev4l2::Format format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        format.sizes = {Discrete(640, 480, {{1, 30}})};
        device.formats = {format};
        device.inputs = {"Composite", "S-Video"};
        device.inputError = inputError;
        *device.input = inputBefore;
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        CaptureDevice capture(true, backend);
        VideoCaptureSettings config;
        config.path = device.path;
        config.cx = 640;
        config.cy = 480;
        config.frameInterval = 333333;
        QVERIFY(capture.SetVideoConfig(&config));
        QCOMPARE(capture.ConnectFilters(), connected);
        SetLogHook(nullptr, nullptr);
        QCOMPARE(lines.contains("HDevice::ConnectPins: Failed to connect crossbar"), !connected);
        QCOMPARE(*device.input, inputAfter);
    }

    // Failures with a system error carry its number and text; a device in use is told apart.
    void systemErrorsInTheLog_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative, as V4L2 answers") << int(-EIO) << "Input/output error";
        QTest::newRow("positive") << int(ENODEV) << "No such device";
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("unknown") << 99999 << QString();
    }
    void systemErrorsInTheLog()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(SystemErrorText(error)), text);
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *line, void *) { lines << QString::fromUtf8(line); }, nullptr);
        LogHResult(LogWarning, "Some step", error);
        fakev4l2::Device device;
        device.path = "/dev/video21";
        device.card = "Failing Camera";
        fakev4l2::Format format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        format.sizes = {Discrete(640, 480, {{1, 30}})};
        device.formats = {format};
        device.startError = error == 0 ? -EBUSY : -std::abs(error);
        CaptureDevice capture(true, std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device}));
        VideoCaptureSettings config;
        config.path = device.path;
        config.cx = 640;
        config.cy = 480;
        config.frameInterval = 333333;
        QVERIFY(capture.SetVideoConfig(&config));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), error == 0 ? 1 : 2);
        SetLogHook(nullptr, nullptr);
        const QString code = QString::number(std::abs(error), 16).rightJustified(8, '0').toUpper();
        QCOMPARE(lines.value(0), QString("Some step (0x%1): %2").arg(code, text));
        QCOMPARE(lines.last(), error == 0 ? QString("Run failed, device already in use")
                                          : QString("Run failed (0x%1): %2").arg(code, text));
    }

    // The audio format choice: distances outside the ranges, the earlier capability on a tie,
    // values snapped to the grid inside a range and the nearest bound outside it.
    void closestAudioType_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("chosen");   // "cap rate channels", or empty for none
        QTest::newRow("inside the first") << 0 << 44100 << 2 << "0 44100 2";
        QTest::newRow("float only") << 101 << 48000 << 2 << "1 44100 2";
        QTest::newRow("far outside: the nearest") << 0 << 96000 << 6 << "2 48000 6";
        QTest::newRow("on the grid") << 300 << 22050 << 5 << "2 20000 4";
        QTest::newRow("tie: the earlier") << 0 << 16000 << 1 << "0 16000 1";
        QTest::newRow("no such format") << 200 << 48000 << 2 << "";
    }
    void closestAudioType()
    {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, chosen);
        const std::vector<AudioInfo> caps = {
            {1, 2, 1, 8000, 48000, 1, 100},
            {1, 8, 1, 16000, 44100, 1, 101},
            {2, 8, 2, 8000, 48000, 4000, 300},   // a grid of its own
        };
        AudioCaptureSettings config;
        config.format = format;
        config.sampleRate = rate;
        config.channels = channels;
        ClosestAudioType closest;
        const bool found = GetClosestAudioMediaType(caps, config, closest);
        QCOMPARE(found, !chosen.isEmpty());
        if (!found)
            return;
        int index = -1;
        for (size_t i = 0; i < caps.size(); ++i)
            if (caps[i].format == closest.cap.format && caps[i].rateStep == closest.cap.rateStep)
                index = int(i);
        QCOMPARE(QString("%1 %2 %3").arg(index).arg(closest.sampleRate).arg(closest.channels), chosen);
    }

    // An audio device of its own: a sound server source found by name or path, recorded through
    // the callback, or (an output mode) played on the default sink instead.
    void audioDeviceOfItsOwn()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=roommic", "rate=22050",
                              "source_properties='device.description=RoomMic'"})
                     .isNull());
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        CaptureDevice capture;
        AudioCaptureSettings missing;
        missing.name = "Nope";
        QVERIFY(!capture.SetAudioConfig(&missing));
        QVERIFY(lines.contains("Audio device 'Nope':  not found"));
        SetLogHook(nullptr, nullptr);

        std::mutex mutex;
        size_t bytes = 0;
        bool heard = false;
        AudioCaptureSettings audio;
        audio.name = "RoomMic";
        audio.sampleRate = 48000;
        audio.channels = 2;
        audio.callback = [&](const AudioCaptureSettings &config, const uint8_t *data, size_t size, int64_t, int64_t) {
            std::lock_guard<std::mutex> lock(mutex);
            bytes += size;
            if (config.format == AudioFormatPcm16) {
                for (size_t i = 0; i + 1 < size; i += 2)
                    heard = heard || std::abs(int16_t(data[i] | (data[i + 1] << 8))) > 1000;
            } else {
                for (size_t i = 0; i + 3 < size; i += 4) {
                    float sample;
                    memcpy(&sample, data + i, 4);
                    heard = heard || std::fabs(sample) > 0.03f;
                }
            }
        };
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.path, std::string("roommic"));
        QCOMPARE(audio.sampleRate, 22050);   // the source's own
        QCOMPARE(audio.channels, 1);
        QVERIFY(audio.format == AudioFormatPcm16 || audio.format == AudioFormatPcmFloat);
        DeviceId id;
        QVERIFY(capture.AudioDeviceIdOf(id));
        QCOMPARE(id.name, std::string("RoomMic"));
        QVERIFY(!capture.VideoDeviceIdOf(id));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), 0);
        const auto recorded = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return bytes;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recorded() >= 22050 / 5, 30000);
        capture.Stop();
        {
            std::lock_guard<std::mutex> lock(mutex);
            QVERIFY(heard);
        }

        // Played on the default sink ("spk"), heard on its monitor; the callback gets nothing.
        CaptureDevice player;
        AudioCaptureSettings played;
        played.path = "roommic";
        played.keepDeviceFormat = true;
        played.outputMode = 1;
        played.callback = audio.callback;
        QVERIFY(player.SetAudioConfig(&played));
        QCOMPARE(played.name, std::string("RoomMic"));
        const size_t before = recorded();
        QVERIFY(player.ConnectFilters());
        QProcess monitor;
        monitor.setProcessEnvironment(pulse.environment());
        monitor.start("parec", {"--raw", "--format=s16le", "--rate=8000", "--channels=1", "-d", "spk.monitor"});
        QVERIFY(monitor.waitForStarted());
        QCOMPARE(player.Start(), 0);
        QByteArray sound;
        bool loud = false;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     sound += monitor.readAllStandardOutput();
                                     for (int i = 0; i + 1 < sound.size() && !loud; i += 2)
                                         loud = std::abs(int16_t(uint8_t(sound[i]) | (uint8_t(sound[i + 1]) << 8))) > 1000;
                                     return loud;
                                 }()),
                                 30000);
        player.Stop();
        monitor.kill();
        monitor.waitForFinished();
        QCOMPARE(recorded(), before);
    }

    void namesAndPathsStableAcrossScans()
    {
        fakev4l2::Device a, b;
        a.path = "/dev/v4l/by-id/usb-A-video-index0";
        a.card = "Same Name";
        b.path = "/dev/v4l/by-id/usb-B-video-index0";
        b.card = "Same Name";
        fakev4l2::Format format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        format.sizes = {Discrete(640, 480, {{1, 30}})};
        a.formats = b.formats = {format};
        fakev4l2::Backend backend({a, b});
        std::vector<VideoDevice> first, second;
        QVERIFY(ListVideoDevices(backend, first));
        QVERIFY(ListVideoDevices(backend, second));
        QCOMPARE(Describe(first), Describe(second));
        QCOMPARE(first.size(), size_t(2));
    }

    void stablePath_data()
    {
        QTest::addColumn<QString>("devnode");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("expected");
        QTest::newRow("by-id wins") << "/dev/video2"
                                    << QStringList{"/dev/v4l/by-path/pci-0:1-video-index0", "/dev/v4l/by-id/usb-X-video-index0"}
                                    << "/dev/v4l/by-id/usb-X-video-index0";
        QTest::newRow("by-path next") << "/dev/video2" << QStringList{"/dev/v4l/by-path/pci-0:1-video-index0"}
                                      << "/dev/v4l/by-path/pci-0:1-video-index0";
        QTest::newRow("the node without links") << "/dev/video2" << QStringList{"/dev/char/81:2"} << "/dev/video2";
    }
    void stablePath()
    {
        QFETCH(QString, devnode);
        QFETCH(QStringList, links);
        QFETCH(QString, expected);
        std::vector<std::string> list;
        for (const QString &link : links)
            list.push_back(link.toStdString());
        QCOMPARE(QString::fromStdString(StableNodePath(devnode.toStdString(), list)), expected);
    }

    // The order of the nodes under /dev: udev links and other names beside the numbered nodes must
    // neither throw nor depend on the order the folder lists them in.
    void nodeOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("numeric, not text order") << QStringList{"video10", "video2", "video0", "video1"}
                                                 << QStringList{"video0", "video1", "video2", "video10"};
        QTest::newRow("a udev link beside a node") << QStringList{"video-front", "video0"}
                                                   << QStringList{"video0", "video-front"};
        QTest::newRow("links after every number, among themselves by name")
            << QStringList{"video-rear", "video12", "video-front", "video3", "videocam"}
            << QStringList{"video3", "video12", "video-front", "video-rear", "videocam"};
        QTest::newRow("a number with letters after it is a name") << QStringList{"video2a", "video7", "video1"}
                                                                  << QStringList{"video1", "video7", "video2a"};
        QTest::newRow("leading zeros and numbers beyond int")
            << QStringList{"video99999999999999999999", "video010", "video10", "video9", "video0"}
            << QStringList{"video0", "video9", "video010", "video10", "video99999999999999999999"};
        QTest::newRow("only links") << QStringList{"video-b", "video-a"} << QStringList{"video-a", "video-b"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }
    void nodeOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        auto sorted = [](const QStringList &in) {
            std::vector<std::string> list;
            for (const QString &name : in)
                list.push_back(name.toStdString());
            QStringList out;
            for (const std::string &name : SortedVideoNodeNames(list))
                out << QString::fromStdString(name);
            return out;
        };
        QCOMPARE(sorted(names), expected);
        QStringList reversed(names.crbegin(), names.crend());
        QCOMPARE(sorted(reversed), expected);
    }

    // The V4L2 listing over a folder laid out like /dev with a udev link named video-front: the
    // numbered nodes in order, each camera once, under its by-id link where it has one.
    void v4l2ListingWithUdevLink()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString dev = QDir(temp.path()).canonicalPath();
        for (const char *name : {"video0", "video2", "video10", "vbi0"}) {
            QFile node(dev + "/" + name);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dev).mkpath("v4l/by-id"));
        QCOMPARE(symlink("video0", qPrintable(dev + "/video-front")), 0);
        QCOMPARE(symlink("video9", qPrintable(dev + "/video-gone")), 0);   // dangling
        QCOMPARE(symlink("../../video2", qPrintable(dev + "/v4l/by-id/usb-Cam-video-index0")), 0);
        std::shared_ptr<VideoBackend> v4l2 = CreateV4l2Backend(dev.toStdString());
        QStringList paths;
        for (const std::string &path : v4l2->NodePaths())
            paths << QString::fromStdString(path).mid(dev.size());
        QCOMPARE(paths, (QStringList{"/video0", "/v4l/by-id/usb-Cam-video-index0", "/video10", "/video-gone"}));
        // Nothing there is a capture node, so the listing finds no camera, and does not fail.
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(*v4l2, devices));
        QVERIFY(devices.empty());
    }

    // ---- the format choice ----

    void closestType_data()
    {
        QTest::addColumn<QVector<VideoInfo>>("caps");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<int>("deviceFormat");
        QTest::addColumn<QString>("expected");   // format cx cy interval, or "none"
        const VideoInfo yuy2 = Cap(640, 480, 640, 480, 1, 1, 333333, 333333, 301);
        const VideoInfo mjpeg = Cap(640, 480, 640, 480, 1, 1, 333333, 333333, 400);
        const VideoInfo range = Cap(320, 240, 1280, 720, 8, 8, 333333, 1000000, 200);
        QTest::newRow("YUY2 beats MJPEG, in either order") << QVector<VideoInfo>{mjpeg, yuy2} << 640 << 480
                                                         << qint64(333333) << 0 << "301 640 480 333333";
        QTest::newRow("650x490 snaps to 648x488") << QVector<VideoInfo>{range} << 650 << 490 << qint64(400000) << 0
                                                 << "200 648 488 400000";
        QTest::newRow("outside the range: its minimum") << QVector<VideoInfo>{range} << 1920 << 1080
                                                       << qint64(166833) << 0 << "200 320 240 333333";
        QTest::newRow("the device format filters") << QVector<VideoInfo>{yuy2, mjpeg} << 640 << 480
                                                  << qint64(333333) << 400 << "400 640 480 333333";
        QTest::newRow("no capability of the device format") << QVector<VideoInfo>{yuy2} << 640 << 480
                                                           << qint64(333333) << 200 << "none";
        QTest::newRow("a closer size outweighs a better format")
            << QVector<VideoInfo>{Cap(1280, 720, 1280, 720, 1, 1, 333333, 333333, 200), mjpeg} << 640 << 480
            << qint64(333333) << 0 << "400 640 480 333333";
        QTest::newRow("earlier wins a tie") << QVector<VideoInfo>{yuy2, Cap(640, 480, 640, 480, 1, 1, 333333, 333333, 302)}
                                           << 640 << 480 << qint64(333333) << 0 << "301 640 480 333333";
    }
    void closestType()
    {
        QFETCH(QVector<VideoInfo>, caps);
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(qint64, interval);
        QFETCH(int, deviceFormat);
        QFETCH(QString, expected);
        VideoCaptureSettings config;
        config.cx = cx;
        config.cy = cy;
        config.frameInterval = interval;
        config.deviceFormat = deviceFormat;
        ClosestVideoType result;
        const bool found = GetClosestVideoMediaType(std::vector<VideoInfo>(caps.begin(), caps.end()), config, result);
        const QString got = found ? QString("%1 %2 %3 %4").arg(result.format).arg(result.cx).arg(result.cy).arg(result.frameInterval)
                                  : QString("none");
        QCOMPARE(got, expected);
    }

    // ---- the sink ----

    void connectWhileRunningRefused()
    {
        PinCaptureInfo info;
        info.expectedSubType = Fourcc('Y', 'U', 'Y', '2');
        CaptureFilter filter(info);
        MediaType type;
        type.major = MajorType::Video;
        type.subtype = info.expectedSubType;
        type.hasFormat = true;
        type.width = 640;
        type.height = 480;
        auto upstream = std::make_shared<UpstreamPin>();
        filter.Run();
        QCOMPARE(filter.Pin()->ReceiveConnection(upstream, &type), VFW_E_NOT_STOPPED_);
        QCOMPARE(filter.Pin()->Connect(upstream, &type), VFW_E_NOT_STOPPED_);
        QVERIFY(!filter.Pin()->IsConnected());
        filter.Stop();
        QCOMPARE(filter.Pin()->ReceiveConnection(upstream, &type), S_OK_);
        QCOMPARE(filter.Pin()->ReceiveConnection(upstream, &type), VFW_E_ALREADY_CONNECTED_);
        QCOMPARE(filter.Pin()->ReceiveConnection(upstream, nullptr), E_POINTER_);
        QCOMPARE(filter.Pin()->Disconnect(), S_OK_);
        QCOMPARE(filter.Pin()->Disconnect(), S_FALSE_);
        std::shared_ptr<UpstreamPin> connected;
        QCOMPARE(filter.Pin()->ConnectedTo(connected), VFW_E_NOT_CONNECTED_);
    }

    void typeCheck_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<bool>("hasFormat");
        QTest::addColumn<int>("accept");
        QTest::addColumn<int>("receive");
        QTest::newRow("0x0 video refused") << 0 << 0 << QByteArray("YUY2") << true << int(S_FALSE_) << int(VFW_E_TYPE_NOT_ACCEPTED_);
        QTest::newRow("zero height refused") << 640 << 0 << QByteArray("YUY2") << true << int(S_FALSE_) << int(VFW_E_TYPE_NOT_ACCEPTED_);
        QTest::newRow("other subtype refused") << 640 << 480 << QByteArray("MJPG") << true << int(S_FALSE_) << int(VFW_E_TYPE_NOT_ACCEPTED_);
        QTest::newRow("without format block accepted") << 0 << 0 << QByteArray("MJPG") << false << int(S_OK_) << int(S_OK_);
        QTest::newRow("the expected type") << 640 << 480 << QByteArray("YUY2") << true << int(S_OK_) << int(S_OK_);
    }
    void typeCheck()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, subtype);
        QFETCH(bool, hasFormat);
        QFETCH(int, accept);
        QFETCH(int, receive);
        PinCaptureInfo info;
        info.expectedSubType = Fourcc('Y', 'U', 'Y', '2');
        CaptureFilter filter(info);
        MediaType type;
        type.major = MajorType::Video;
        type.subtype = Fourcc(subtype[0], subtype[1], subtype[2], subtype[3]);
        type.hasFormat = hasFormat;
        type.width = width;
        type.height = height;
        QCOMPARE(int(filter.Pin()->QueryAccept(type)), accept);
        QCOMPARE(int(filter.Pin()->ReceiveConnection(std::make_shared<UpstreamPin>(), &type)), receive);
        QCOMPARE(filter.Pin()->IsConnected(), receive == S_OK_);
    }

    void enumeratorsHaveOneElement()
    {
        PinCaptureInfo info;
        CaptureFilter filter(info);
        CaptureEnumPins pins = EnumPins(filter);
        std::vector<std::shared_ptr<CapturePin>> got;
        unsigned long fetched = 9;
        QCOMPARE(pins.Next(2, got, fetched), S_FALSE_);
        QCOMPARE(fetched, 1ul);
        QCOMPARE(got.size(), size_t(1));
        QCOMPARE(got[0], filter.Pin());
        QCOMPARE(pins.Next(1, got, fetched), S_FALSE_);
        QCOMPARE(fetched, 0ul);
        CaptureEnumPins clone = Clone(pins, filter);
        QCOMPARE(clone.Next(1, got, fetched), S_FALSE_);   // the clone keeps the cursor
        QCOMPARE(pins.Reset(), S_OK_);
        QCOMPARE(pins.Next(1, got, fetched), S_OK_);
        QCOMPARE(pins.Skip(1), S_FALSE_);

        CaptureEnumMediaTypes types = EnumMediaTypes(*filter.Pin());   // not connected: nothing
        std::vector<MediaType> typeList;
        QCOMPARE(types.Next(1, typeList, fetched), S_FALSE_);
        QCOMPARE(fetched, 0ul);
        QCOMPARE(filter.GetMiscFlags(), 1);
        QCOMPARE(filter.Pin()->QueryPinName(), std::string("Video Capture"));
    }

    void flushGate()
    {
        std::vector<int> seen;
        PinCaptureInfo info;
        info.callback = [&seen](const MediaSample &sample) { seen.push_back(int(sample.size)); };
        CaptureFilter filter(info);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        MediaSample one{bytes, 1, true, 0, 1, nullptr};
        MediaSample two{bytes, 2, true, 1, 2, nullptr};
        MediaSample three{bytes, 3, true, 2, 3, nullptr};
        QCOMPARE(filter.Pin()->Receive(&one), S_OK_);
        filter.Pin()->BeginFlush();
        QCOMPARE(filter.Pin()->Receive(&two), S_FALSE_);
        const MediaSample *batch[] = {&two, &three};
        long processed = -1;
        QCOMPARE(filter.Pin()->ReceiveMultiple(batch, 2, processed), S_FALSE_);
        filter.Pin()->EndFlush();
        const MediaSample *batchWithNull[] = {&three, nullptr};
        QCOMPARE(filter.Pin()->ReceiveMultiple(batchWithNull, 2, processed), S_OK_);
        QCOMPARE(processed, 2l);
        QCOMPARE(seen, (std::vector<int>{1, 3}));
    }

    void reassembly_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("samples");   // size[@start] ...
        QTest::addColumn<QString>("handed");    // size@start ...
        QTest::newRow("compressed: untimed samples join the packet before")
            << true << "3@10 2 1 4@20 5" << "6@10";
        QTest::newRow("compressed: untimed samples before the first time")
            << true << "2 3@10 1@20" << "2@0 3@10";
        QTest::newRow("raw: only timed samples, directly") << false << "3@10 2 4@20" << "3@10 4@20";
        QTest::newRow("empty samples are skipped") << true << "0@5 3@10 0 1@20" << "3@10";
    }
    void reassembly()
    {
        QFETCH(bool, compressed);
        QFETCH(QString, samples);
        QFETCH(QString, handed);
        PacketReassembler assembler;
        QStringList got;
        static const uint8_t bytes[16] = {};
        for (const QString &item : samples.split(' ')) {
            const QStringList parts = item.split('@');
            MediaSample sample;
            sample.data = bytes;
            sample.size = size_t(parts[0].toInt());
            sample.hasTimes = parts.size() > 1;
            sample.start = parts.size() > 1 ? parts[1].toLongLong() : 0;
            sample.stop = sample.start + 1;
            assembler.Receive(compressed, sample, [&got](const uint8_t *, size_t size, int64_t start, int64_t) {
                got << QString("%1@%2").arg(size).arg(start);
            });
        }
        QCOMPARE(got.join(' '), handed);
    }

    // ---- the device path ----

    void busyDeviceGivesOne()
    {
        fakev4l2::Device device;
        device.path = "/dev/video0";
        device.card = "Busy Cam";
        device.busy = true;
        fakev4l2::Format format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        format.sizes = {Discrete(640, 480, {{1, 30}})};
        device.formats = {format};
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        CaptureDevice capture(true, backend);
        VideoCaptureSettings config;
        config.name = "Busy Cam";
        config.path = "/dev/video0";
        config.cx = 640;
        config.cy = 480;
        config.frameInterval = 333333;
        config.callback = [](const VideoCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) {};
        QVERIFY(capture.SetVideoConfig(&config));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), 1);
        // Not configured: 2.
        CaptureDevice bare(true, backend);
        QCOMPARE(bare.Start(), 2);
        CaptureDevice noGraph(false, backend);
        QVERIFY(!noGraph.SetVideoConfig(&config));
    }

    void configureChoosesFormatOnTheNode()
    {
        fakev4l2::Device device;
        device.path = "/dev/video0";
        device.card = "Two Formats";
        fakev4l2::Format mjpeg, yuyv;
        mjpeg.pixelFormat = V4L2_PIX_FMT_MJPEG;
        mjpeg.sizes = {Discrete(640, 480, {{1, 30}})};
        yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
        yuyv.sizes = {Discrete(640, 480, {{1, 30}})};
        device.formats = {mjpeg, yuyv};
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        CaptureDevice capture(true, backend);
        VideoCaptureSettings config;
        config.name = "Two Formats";
        config.cx = 640;
        config.cy = 480;
        config.frameInterval = 333333;
        QVERIFY(capture.SetVideoConfig(&config));
        QCOMPARE(config.format, 301);
        QCOMPARE(config.deviceFormat, 301);
        QCOMPARE(backend->find("/dev/video0")->lastSetFormat->fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));

        // keepDeviceFormat: the node's current format (the last one set) and any format around it.
        CaptureDevice again(true, backend);
        VideoCaptureSettings keep;
        keep.name = "Two Formats";
        keep.keepDeviceFormat = true;
        keep.format = 400;
        QVERIFY(again.SetVideoConfig(&keep));
        QCOMPARE(keep.cx, 640);
        QCOMPARE(keep.cy, 480);
        QCOMPARE(keep.format, 301);
    }

    void unknownDeviceNotFound()
    {
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{});
        CaptureDevice capture(true, backend);
        VideoCaptureSettings config;
        QVERIFY(!capture.SetVideoConfig(&config));   // neither name nor path
        config.name = "Nobody";
        QVERIFY(!capture.SetVideoConfig(&config));
        config.name.clear();
        config.path = "/dev/video42";
        QVERIFY(!capture.SetVideoConfig(&config));
    }

    // An IT9910 box without an encoder control is built without it: the absence is logged and the
    // device runs at once, without the encoder's settle time.
    void it9910WithoutEncoder()
    {
        fakev4l2::Device device = It9910Box("/dev/video11");
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        CaptureDevice capture(true, backend);
        VideoCaptureSettings config;
        config.name = device.card;
        QVERIFY(capture.SetVideoConfig(&config));
        QCOMPARE(config.format, 401);
        QCOMPARE(config.cx, 720);
        QCOMPARE(config.frameInterval, int64_t(166833));
        QVERIFY(lines.contains("Encoded Device: Failed to get encoder"));
        QVERIFY(capture.ConnectFilters());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(capture.Start(), 0);
        QVERIFY(clock.elapsed() < CaptureDevice::EncoderSettleMs);
        capture.Stop();
        SetLogHook(nullptr, nullptr);
        // The transport stream carries its own audio, in the row's format.
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.format, 200);
        QCOMPARE(audio.sampleRate, 48000);
    }

    // An IT9910 box with an encoder control: set-up switches the encoder on and fails when it will
    // not switch; a device that was never switched on is not waited for nor switched off at the end.
    void it9910EncoderSwitch_data()
    {
        QTest::addColumn<int>("setError");
        QTest::addColumn<bool>("setUp");
        QTest::newRow("switched on") << 0 << true;
        QTest::newRow("switch refused") << int(-EIO) << false;
    }
    void it9910EncoderSwitch()
    {
        QFETCH(int, setError);
        QFETCH(bool, setUp);
        fakev4l2::Device device = It9910Box("/dev/video12");
        v4l2_queryctrl brightness = {};
        brightness.id = V4L2_CID_BRIGHTNESS;
        brightness.type = V4L2_CTRL_TYPE_INTEGER;
        strcpy(reinterpret_cast<char *>(brightness.name), "Brightness");
        brightness.maximum = 255;
        v4l2_queryctrl encoder = {};
        encoder.id = V4L2_CID_PRIVATE_BASE + 1;
        encoder.type = V4L2_CTRL_TYPE_BOOLEAN;
        strcpy(reinterpret_cast<char *>(encoder.name), "Encoder Enable");
        encoder.maximum = 1;
        device.controls = {brightness, encoder};
        device.setControlError = setError;
        const auto asked = device.setControls;
        auto backend = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        auto capture = std::make_unique<CaptureDevice>(true, backend);
        VideoCaptureSettings config;
        config.name = device.card;
        QCOMPARE(capture->SetVideoConfig(&config), setUp);
        SetLogHook(nullptr, nullptr);
        QVERIFY(!lines.contains("Encoded Device: Failed to get encoder"));
        QCOMPARE(asked->size(), size_t(1));
        QCOMPARE(asked->at(0).id, encoder.id);
        QCOMPARE(asked->at(0).value, 1);
        QCOMPARE(config.format, setUp ? 401 : 0);   // a failed set-up leaves the caller's settings alone
        QCOMPARE(capture->ConnectFilters(), setUp);
        QElapsedTimer clock;
        clock.start();
        capture.reset();
        if (setUp) {
            QVERIFY(clock.elapsed() >= CaptureDevice::EncoderSettleMs - 50);
            QCOMPARE(asked->size(), size_t(2));
            QCOMPARE(asked->at(1).value, 0);   // switched off again
        } else {
            QVERIFY(clock.elapsed() < CaptureDevice::EncoderSettleMs);
            QCOMPARE(asked->size(), size_t(1));
        }
    }

    // A real camera, where the machine has one: listed and captured with the same code.
    void realCamera()
    {
        std::shared_ptr<VideoBackend> v4l2 = CreateV4l2Backend();
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(*v4l2, devices));
        if (devices.empty())
            QSKIP("no V4L2 camera on this machine (no /dev/video* node that captures video)");
        const VideoDevice &device = devices.front();
        QVERIFY(!device.caps.empty());
        std::atomic<int> frames{0};
        CaptureDevice capture(true, v4l2);
        VideoCaptureSettings config;
        config.name = device.name;
        config.path = device.path;
        config.cx = device.caps.front().minCX;
        config.cy = device.caps.front().minCY;
        config.frameInterval = device.caps.front().minInterval;
        config.callback = [&frames](const VideoCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) { ++frames; };
        QVERIFY(capture.SetVideoConfig(&config));
        QVERIFY(capture.ConnectFilters());
        const int started = capture.Start();
        if (started == 1)
            QSKIP("the V4L2 camera is in use by another program");
        QCOMPARE(started, 0);
        QTRY_VERIFY_WITH_TIMEOUT(frames > 2, 15000);
        capture.Stop();
    }

    // A test-pattern device is listed and captured like a camera; busy when captured twice; a
    // device unplugged while captured asks for a rebuild.
    void testPatternCapture()
    {
        TestPatternSpec spec;
        spec.name = "Pattern Cam";
        const std::string path = PlugTestPattern(spec);
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(devices));
        const VideoDevice *listed = nullptr;
        for (const VideoDevice &device : devices)
            if (device.path == path)
                listed = &device;
        QVERIFY(listed);
        QCOMPARE(QString::fromStdString(listed->name), QString("Pattern Cam"));
        QCOMPARE(listed->caps.size(), size_t(6));   // 2 formats x 3 sizes
        QCOMPARE(listed->caps[2].minCX, 1280);
        QCOMPARE(listed->caps[2].minInterval, int64_t(333333));
        QCOMPARE(listed->caps[2].maxInterval, int64_t(666666));

        std::mutex mutex;
        std::vector<std::pair<size_t, int64_t>> frames;
        CaptureDevice capture;
        VideoCaptureSettings config;
        config.name = spec.name;
        config.path = path;
        config.cx = 1280;
        config.cy = 720;
        config.frameInterval = 333333;
        config.format = config.deviceFormat = 301;
        config.callback = [&](const VideoCaptureSettings &, const uint8_t *, size_t size, int64_t start, int64_t) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.emplace_back(size, start);
        };
        QVERIFY(capture.SetVideoConfig(&config));
        QCOMPARE(config.cx, 1280);
        QCOMPARE(config.cy, 720);
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), 0);
        auto count = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return frames.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(count() >= 3, 10000);
        {
            std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(frames[0].first, size_t(1280 * 720 * 2));
            QVERIFY(frames[1].second > frames[0].second);
        }

        CaptureDevice second;
        VideoCaptureSettings other = config;
        other.callback = nullptr;
        QVERIFY(second.SetVideoConfig(&other));
        QVERIFY(second.ConnectFilters());
        QCOMPARE(second.Start(), 1);

        DeviceId id;
        QVERIFY(capture.VideoDeviceIdOf(id));
        QCOMPARE(id.name, spec.name);
        QCOMPARE(id.path, path);
        QVERIFY(!capture.AudioDeviceIdOf(id));   // no audio stream configured

        const int events = capture.EventHandle();
        QVERIFY(events >= 0);
        close(events);
        static QStringList eventLines;
        eventLines.clear();
        SetLogHook([](int, const char *text, void *) {
            if (QByteArray(text).startsWith("Event code"))
                eventLines << QString::fromUtf8(text);
        }, nullptr);
        UnplugTestPattern(path);
        bool rebuilt = false;
        QTRY_VERIFY_WITH_TIMEOUT((rebuilt = rebuilt || capture.HandleEvents()), 10000);
        SetLogHook(nullptr, nullptr);
        QCOMPARE(eventLines, QStringList{"Event code: 0x1f\n   params: 0, 0\n"});
        QVERIFY(!capture.VideoDeviceIdOf(id));   // the rebuilt device has no stream yet
        QVERIFY(!capture.RebuildWanted());   // the rebuilt device is fresh
        QVERIFY(capture.IsValid());
        QVERIFY(!capture.VideoCaptureFilter());
    }

    // ---- the camera's own sound, the device tree, the settings copies ----

    // What udev tells of a node as a V4L2 backend uses it: the USB device the node sits on, and that
    // device's bus path from the node's ID_PATH and interface name; a by-id link is its node.
    void usbLookUpsFromDeviceTree_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("usbDevice");
        QTest::addColumn<QString>("busPath");
        const QString usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        QTest::newRow("camera") << "/dev/video0" << usb << "pci-0000:00:14.0-usb-0:4";
        QTest::newRow("camera by its by-id link") << "/dev/v4l/by-id/usb-Cam-video-index0" << usb
                                                  << "pci-0000:00:14.0-usb-0:4";
        QTest::newRow("behind a hub, no ID_PATH recorded") << "/dev/video2" << usb + "/1-4.1" << QString();
        QTest::newRow("platform device: no USB device") << "/dev/video1" << QString() << QString();
        QTest::newRow("node udev does not know") << "/dev/video7" << QString() << QString();
    }
    void usbLookUpsFromDeviceTree()
    {
        QFETCH(QString, node);
        QFETCH(QString, usbDevice);
        QFETCH(QString, busPath);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString root = QDir(temp.path()).canonicalPath();
        QVERIFY(LayDevFolder(root));
        const auto lookup = std::make_shared<MachineLookup>();
        std::shared_ptr<VideoBackend> v4l2 =
            CreateV4l2Backend((root + "/dev").toStdString(), lookup);
        const std::string path = (root + node).toStdString();
        const UsbPlace usb = v4l2->UsbPlaceOf(path);
        QCOMPARE(QString::fromStdString(usb.devicePath), usbDevice);
        QCOMPARE(QString::fromStdString(usb.busPath), busPath);
        QCOMPARE(lookup->finds.load(), 1);   // both from one look-up of the device tree
    }

    // A camera whose USB device carries a capture source has an audio pin in the listing, and
    // its audio is that source; the device tree and the sound server are all the listing asks.
    void ownMicrophoneIsAudioPin()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        // Found by bus path only: the look-ups must read the node's ID_PATH and interface.
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=cammic", "rate=16000",
                              "source_properties='device.description=CamMic device.bus_path=pci-0000:00:14.0-usb-0:4:1.3'"})
                     .isNull());
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=roommic", "rate=48000",
                              "source_properties=device.description=RoomMic"})
                     .isNull());
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString root = QDir(temp.path()).canonicalPath();
        QVERIFY(LayDevFolder(root));
        std::vector<fakev4l2::Device> cameras;
        for (const char *name : {"video0", "video1", "video2"}) {
            fakev4l2::Device camera;
            camera.path = (root + "/dev/" + name).toStdString();
            camera.card = std::string("Cam ") + name;
            fakev4l2::Format yuyv;
            yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
            yuyv.sizes = {Discrete(640, 480, {{1, 30}})};
            camera.formats = {yuyv};
            cameras.push_back(camera);
        }
        auto backend = std::make_shared<TreeBackend>(
            cameras, CreateV4l2Backend((root + "/dev").toStdString(), std::make_shared<MachineLookup>()));
        std::vector<VideoDevice> devices;
        QVERIFY(ListVideoDevices(*backend, devices));
        QCOMPARE(devices.size(), size_t(3));
        QStringList pins;
        for (const VideoDevice &device : devices)
            pins << QString("%1 %2").arg(QString::fromStdString(device.name)).arg(device.hasAudioPin);
        QCOMPARE(pins, (QStringList{"Cam video0 1", "Cam video1 0", "Cam video2 0"}));

        CaptureDevice capture(true, backend);
        VideoCaptureSettings video = VgaSettings(cameras[0].path, cameras[0].card);
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.path, std::string("cammic"));
        QCOMPARE(audio.sampleRate, 16000);

        // Without a sound server no camera has an audio pin, and the listing still lists them.
        pulse.kill();
        QVERIFY(ListVideoDevices(*backend, devices));
        QCOMPARE(devices.size(), size_t(3));
        QVERIFY(!devices[0].hasAudioPin);
    }

    // A camera whose microphone cannot be recorded when it starts (its source vanished after the
    // set-up) does not run silent: Start fails with 2 and leaves the camera free.
    void microphoneThatCannotStartFailsStart()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        const QString usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-5";
        const QString module = pulse.pactl({"load-module", "module-sine-source", "source_name=gonemic", "rate=16000",
                                            "source_properties='device.description=GoneMic sysfs.path=" + usb +
                                                "/1-5:1.3/sound/card2'"})
                                   .trimmed();
        QVERIFY(!module.isEmpty());
        TestPatternSpec spec;
        spec.name = "Cam Losing Its Mic";
        spec.usbDevice = usb.toStdString();
        const std::string path = PlugTestPattern(spec);
        CaptureDevice capture;
        VideoCaptureSettings video = VgaSettings(path, spec.name);
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        audio.callback = [](const AudioCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) {};
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.path, std::string("gonemic"));
        QVERIFY(capture.ConnectFilters());
        QVERIFY(pulse.unloadModule(module.toInt()));
        static QStringList lines;
        lines.clear();
        SetLogHook([](int, const char *text, void *) { lines << QString::fromUtf8(text); }, nullptr);
        QCOMPARE(capture.Start(), 2);
        SetLogHook(nullptr, nullptr);
        QVERIFY2(lines.contains("Run failed"), qPrintable(lines.join('\n')));
        // Not left running: configuring works again, and another capture may take the camera.
        QVERIFY(capture.SetVideoConfig(&video));
        CaptureDevice other;
        VideoCaptureSettings otherVideo = VgaSettings(path, spec.name);
        QVERIFY(other.SetVideoConfig(&otherVideo));
        QVERIFY(other.ConnectFilters());
        QCOMPARE(other.Start(), 0);
        other.Stop();
    }

    // The audio listing's look for a Decklink card reads the video devices' names only: none of
    // their capabilities is collected, so none is logged.
    void audioListingReadsVideoNamesOnly()
    {
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=roommic", "rate=22050",
                              "source_properties=device.description=RoomMic"})
                     .isNull());
        TestPatternSpec spec;
        spec.name = "Pattern For Audio Listing";
        PlugTestPattern(spec);
        const auto capabilityLines = [](const testsupport::ObsLogCatcher &log) {
            return log.matching("-<DirectShow::EnumVideoCap>: ").size();
        };
        {
            testsupport::ObsLogCatcher log;
            std::vector<VideoDevice> video;
            QVERIFY(ListVideoDevices(video));
            QVERIFY(capabilityLines(log) >= 3 * 6);   // the pattern's six capabilities at least
        }
        testsupport::ObsLogCatcher log;
        std::vector<AudioDevice> devices;
        QVERIFY(ListAudioDevices(devices));
        QCOMPARE(devices.size(), size_t(1));
        CaptureDevice capture;
        AudioCaptureSettings audio;
        audio.name = "RoomMic";
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(capabilityLines(log), 0);
    }

    // The output modes for every kind of audio: 0 hands the sound to the callback; 1 and 2 play it
    // on the default sink through the renderer of that mode, and the callback gets nothing. A
    // transport stream's compressed sound is decoded for playing.
    void outputModes_data()
    {
        QTest::addColumn<bool>("transportStream");
        QTest::addColumn<int>("outputMode");
        QTest::newRow("transport stream, callback") << true << 0;
        QTest::newRow("transport stream, DirectSound renderer") << true << 1;
        QTest::newRow("transport stream, waveOut renderer") << true << 2;
        QTest::newRow("audio device, waveOut renderer") << false << 2;
    }
    void outputModes()
    {
        QFETCH(bool, transportStream);
        QFETCH(int, outputMode);
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        std::mutex mutex;
        size_t handed = 0;
        AudioCaptureSettings audio;
        audio.outputMode = outputMode;
        audio.callback = [&](const AudioCaptureSettings &, const uint8_t *, size_t size, int64_t, int64_t) {
            std::lock_guard<std::mutex> lock(mutex);
            handed += size;
        };
        const auto handedBytes = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return handed;
        };
        std::shared_ptr<VideoBackend> backend;
        std::unique_ptr<CaptureDevice> capture;
        if (transportStream) {
            std::vector<std::vector<uint8_t>> chunks = HauppaugeChunks(temp.path());
            QVERIFY(!chunks.empty());
            backend = std::make_shared<fakev4l2::Backend>(
                std::vector<fakev4l2::Device>{HauppaugeBox("/dev/video20", std::move(chunks))});
            capture = std::make_unique<CaptureDevice>(true, backend);
            VideoCaptureSettings video;
            video.name = "Hauppauge HD PVR Capture";
            QVERIFY(capture->SetVideoConfig(&video));
            audio.fromVideoDevice = true;
        } else {
            QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=roommic", "rate=22050",
                                  "source_properties=device.description=RoomMic"})
                         .isNull());
            capture = std::make_unique<CaptureDevice>();
            audio.name = "RoomMic";
        }
        QVERIFY(capture->SetAudioConfig(&audio));
        QCOMPARE(audio.outputMode, outputMode);
        QVERIFY(capture->ConnectFilters());
        QProcess monitor;
        monitor.setProcessEnvironment(pulse.environment());
        monitor.start("parec", {"--raw", "--format=s16le", "--rate=8000", "--channels=1", "-d", "spk.monitor"});
        QVERIFY(monitor.waitForStarted());
        QCOMPARE(capture->Start(), 0);
        QByteArray sound;
        if (outputMode == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(handedBytes() > 0, 30000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((sound += monitor.readAllStandardOutput(), Loud(sound)), 30000);
            // The stream the sound server lists is that mode's renderer.
            const QString inputs = pulse.pactl({"list", "sink-inputs"});
            QVERIFY2(inputs.contains(QString("media.name = \"%1\"").arg(AudioOutput::RendererName(outputMode))),
                     qPrintable(inputs));
            QCOMPARE(handedBytes(), size_t(0));
        }
        capture->Stop();
        monitor.kill();
        monitor.waitForFinished();
        if (outputMode == 0)
            QVERIFY(!Loud(sound + monitor.readAllStandardOutput()));
        QCOMPARE(AudioOutput::RendererName(1) == AudioOutput::RendererName(2), false);
    }

    // The copies of the settings: none before a stream is configured, the completed settings after.
    void settingsCopies()
    {
        TestPatternSpec spec;
        spec.name = "Settings Cam";
        const std::string path = PlugTestPattern(spec);
        CaptureDevice capture;
        VideoCaptureSettings video;
        AudioCaptureSettings audio;
        QVERIFY(!capture.VideoSettingsOf(video));
        QVERIFY(!capture.AudioSettingsOf(audio));
        VideoCaptureSettings config = VgaSettings(path, spec.name);
        config.cx = 650;   // between the pattern's sizes: the closest one
        config.cy = 490;
        QVERIFY(capture.SetVideoConfig(&config));
        QVERIFY(capture.VideoSettingsOf(video));
        QCOMPARE(video.name, spec.name);
        QCOMPARE(video.path, path);
        QCOMPARE(video.cx, 640);
        QCOMPARE(video.cy, 480);
        QCOMPARE(video.format, config.format);
        QCOMPARE(video.frameInterval, config.frameInterval);
        QVERIFY(bool(video.callback));
        QVERIFY(!capture.AudioSettingsOf(audio));   // the camera has no microphone
        QVERIFY(capture.SetVideoConfig(nullptr));
        QVERIFY(!capture.VideoSettingsOf(video));
    }

    // The settings copied on the owner's thread while the capture thread changes them: the format
    // of a transport stream's sound once the stream tells it (the Hauppauge row says AC-3, the
    // stream carries AAC), and a new video type arriving with a sample. ThreadSanitizer checks the
    // hand-over; the copy of the settings' plain fields is one memcpy, which the ThreadSanitizer
    // build checks (cmake/tsan-memory.c).
    void settingsCopiedWhileCapturing()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        std::vector<std::vector<uint8_t>> chunks = HauppaugeChunks(temp.path());
        QVERIFY(!chunks.empty());
        auto backend = std::make_shared<fakev4l2::Backend>(
            std::vector<fakev4l2::Device>{HauppaugeBox("/dev/video21", std::move(chunks))});
        CaptureDevice capture(true, backend);
        VideoCaptureSettings video;
        video.name = "Hauppauge HD PVR Capture";
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        QVERIFY(capture.SetAudioConfig(&audio));
        QCOMPARE(audio.format, int(AudioFormatAc3));
        QVERIFY(capture.ConnectFilters());
        QCOMPARE(capture.Start(), 0);
        AudioCaptureSettings seen;
        QTRY_VERIFY_WITH_TIMEOUT(capture.AudioSettingsOf(seen) && seen.format == AudioFormatAac, 20000);
        capture.Stop();

        // A sample announcing a new size, pushed from a thread of its own as a streaming thread does.
        CaptureDevice camera(true, backend);
        VideoCaptureSettings config;
        config.name = "Hauppauge HD PVR Capture";
        config.callback = [](const VideoCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) {};
        QVERIFY(camera.SetVideoConfig(&config));
        QVERIFY(camera.ConnectFilters());
        std::shared_ptr<CaptureFilter> sink = camera.VideoCaptureFilter();
        QVERIFY(sink);
        sink->Run();
        MediaType type;
        type.major = MajorType::Video;
        type.subtype = Fourcc('H', '2', '6', '4');
        type.hasFormat = true;
        type.width = 1280;
        type.height = 720;
        type.avgTimePerFrame = 333333;
        // The new type goes out only once the owner has copied the settings, so the change always
        // falls between two copies. The flag is relaxed: it orders nothing for ThreadSanitizer, and
        // only the settings' own lock may order the copies and the change.
        std::atomic<bool> copied{false};
        std::atomic<bool> done{false};
        std::thread streaming([&] {
            while (!copied.load(std::memory_order_relaxed))
                std::this_thread::yield();
            const uint8_t bytes[16] = {};
            for (int i = 0; i < 200 && !done; ++i) {
                MediaSample sample;
                sample.data = bytes;
                sample.size = sizeof bytes;
                sample.hasTimes = true;
                sample.start = i * 333333;
                sample.stop = sample.start + 333333;
                sample.newType = i == 0 ? &type : nullptr;
                sink->Pin()->Receive(&sample);
            }
        });
        // Ends the stream however this function ends: a failed check leaves no thread running.
        const auto stopStreaming = qScopeGuard([&] {
            done = true;
            streaming.join();
        });
        VideoCaptureSettings copy;
        const auto copyHasNewSize = [&] {
            const bool copiedNow = camera.VideoSettingsOf(copy);
            copied.store(true, std::memory_order_relaxed);
            return copiedNow && copy.cx == 1280;
        };
        QTRY_VERIFY_WITH_TIMEOUT(copyHasNewSize(), 10000);
        QCOMPARE(copy.cy, 720);
    }

    // A transport stream's sound that changes its layout and rate between frames (5.1 to stereo
    // to mono, 48 to 44.1 kHz and back, alone and together) plays in both renderers' modes as it was recorded: every
    // tone at its own pitch, each for its second, one after the other.
    void soundLayoutAndRateChanges_data()
    {
        QTest::addColumn<int>("outputMode");
        QTest::newRow("DirectSound renderer") << 1;
        QTest::newRow("waveOut renderer") << 2;
    }
    void soundLayoutAndRateChanges()
    {
        QFETCH(int, outputMode);
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        std::vector<std::vector<uint8_t>> chunks = MakeChangingSoundChunks(temp.path(), error);
        QVERIFY2(!chunks.empty(), qPrintable(error));
        auto backend = std::make_shared<fakev4l2::Backend>(
            std::vector<fakev4l2::Device>{HauppaugeBox("/dev/video22", std::move(chunks))});
        CaptureDevice capture(true, backend);
        VideoCaptureSettings video;
        video.name = "Hauppauge HD PVR Capture";
        QVERIFY(capture.SetVideoConfig(&video));
        AudioCaptureSettings audio;
        audio.fromVideoDevice = true;
        audio.outputMode = outputMode;
        QVERIFY(capture.SetAudioConfig(&audio));
        QVERIFY(capture.ConnectFilters());
        constexpr int MonitorRate = 48000;
        QProcess monitor;
        monitor.setProcessEnvironment(pulse.environment());
        monitor.start("parec", {"--raw", "--format=s16le", QString("--rate=%1").arg(MonitorRate), "--channels=1",
                                "-d", "spk.monitor"});
        QVERIFY(monitor.waitForStarted());
        const auto stopMonitor = qScopeGuard([&] {
            monitor.kill();
            monitor.waitForFinished();
        });
        QCOMPARE(capture.Start(), 0);
        const auto stopCapture = qScopeGuard([&] { capture.Stop(); });
        // Two whole rounds of the four seconds between the first tone and the last.
        const QVector<int> tones{440, 550, 660, 880};
        QByteArray sound;
        QVector<QPair<int, int>> runs;
        QTRY_VERIFY_WITH_TIMEOUT((sound += monitor.readAllStandardOutput(),
                                  runs = ToneRuns(TonesByWindow(sound, MonitorRate, tones)), runs.size() >= 10),
                                 90000);
        capture.Stop();
        QStringList described;
        for (const auto &run : runs)
            described << QString("%1 Hz x %2").arg(run.first).arg(run.second);
        const QString heard = described.join(", ");
        // The first and the last run may be cut by the start and the end of the recording.
        for (int i = 1; i + 1 < runs.size(); ++i) {
            const int previous = tones.indexOf(runs[i - 1].first);
            QVERIFY2(runs[i].first == tones[(previous + 1) % tones.size()], qPrintable(heard));
            // Ten windows a second; the one across each change goes to either tone or to none, and
            // a late write of a busy machine leaves a gap (silence is never a tone), but a second
            // never plays longer.
            QVERIFY2(runs[i].second >= 5 && runs[i].second <= 11, qPrintable(heard));
        }
    }

    // The sound server stops answering (stopped with SIGSTOP) or goes away (SIGKILL) while a
    // source of its is recorded, handed over or played, or while a transport stream's sound is
    // played: Stop returns within a bound whatever the server does, and a server that went away
    // is told to the owner (the device's event, a rebuild) with a log line.
    void soundServerStallOrLoss_data()
    {
        QTest::addColumn<bool>("transportStream");
        QTest::addColumn<int>("outputMode");
        QTest::addColumn<bool>("killed");
        QTest::newRow("stalled, audio device to the callback") << false << 0 << false;
        QTest::newRow("stalled, audio device to the waveOut renderer") << false << 2 << false;
        QTest::newRow("stalled, transport stream to the DirectSound renderer") << true << 1 << false;
        QTest::newRow("gone, audio device to the callback") << false << 0 << true;
        QTest::newRow("gone, audio device to the DirectSound renderer") << false << 1 << true;
        QTest::newRow("gone, transport stream to the waveOut renderer") << true << 2 << true;
    }
    void soundServerStallOrLoss()
    {
        QFETCH(bool, transportStream);
        QFETCH(int, outputMode);
        QFETCH(bool, killed);
        mediatest::PulseServer pulse;
        QString error;
        QVERIFY2(pulse.start(&error), qPrintable(error));
        const pid_t daemon = PulseDaemonPid(pulse);
        QVERIFY(daemon > 0);
        // A stopped daemon is let go however the test ends, before the server object kills it.
        bool stopped = false;
        const auto resume = qScopeGuard([&] {
            if (stopped)
                ::kill(daemon, SIGCONT);
        });
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        std::atomic<int> handed{0};
        std::atomic<int> notices{0};
        AudioCaptureSettings audio;
        audio.outputMode = outputMode;
        audio.callback = [&](const AudioCaptureSettings &, const uint8_t *, size_t, int64_t, int64_t) { ++handed; };
        std::shared_ptr<VideoBackend> backend;
        std::unique_ptr<CaptureDevice> capture;
        if (transportStream) {
            std::vector<std::vector<uint8_t>> chunks = HauppaugeChunks(temp.path());
            QVERIFY(!chunks.empty());
            backend = std::make_shared<fakev4l2::Backend>(
                std::vector<fakev4l2::Device>{HauppaugeBox("/dev/video23", std::move(chunks))});
            capture = std::make_unique<CaptureDevice>(true, backend);
            VideoCaptureSettings video;
            video.name = "Hauppauge HD PVR Capture";
            QVERIFY(capture->SetVideoConfig(&video));
            audio.fromVideoDevice = true;
        } else {
            QVERIFY(!pulse.pactl({"load-module", "module-sine-source", "source_name=roommic", "rate=22050",
                                  "source_properties=device.description=RoomMic"})
                         .isNull());
            capture = std::make_unique<CaptureDevice>();
            audio.name = "RoomMic";
        }
        capture->SetEventNotify([&notices] { ++notices; });
        QVERIFY(capture->SetAudioConfig(&audio));
        QVERIFY(capture->ConnectFilters());
        static std::mutex linesMutex;
        static QStringList lines;
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.clear();
        }
        SetLogHook([](int, const char *text, void *) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines << QString::fromUtf8(text);
        }, nullptr);
        const auto unhook = qScopeGuard([] { SetLogHook(nullptr, nullptr); });
        QCOMPARE(capture->Start(), 0);
        // Under way: the sound reaches the callback, or the renderer's stream plays on the sink.
        if (outputMode == 0)
            QTRY_VERIFY_WITH_TIMEOUT(handed > 10, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(pulse.pactl({"list", "sink-inputs"}).contains(AudioOutput::RendererName(outputMode)),
                                     30000);
        if (killed) {
            pulse.kill();
            QTRY_VERIFY_WITH_TIMEOUT(notices > 0, 10000);
            {
                std::lock_guard<std::mutex> lock(linesMutex);
                QVERIFY2(!lines.filter("the sound ended by error").isEmpty(), qPrintable(lines.join('\n')));
            }
            QVERIFY(capture->HandleEvents());   // taken down and rebuilt, as a lost device
            QVERIFY(!capture->RebuildWanted());
            capture->Stop();
            return;
        }
        QCOMPARE(::kill(daemon, SIGSTOP), 0);
        stopped = true;
        // Stop on a thread of its own, so a Stop that waits on the server cannot hang the test:
        // the daemon is let go after the bound and the thread joined.
        constexpr int StopBoundMs = testsupport::UnderAddressSanitizer ? 4000 : 2000;
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        std::thread stopper([&] {
            capture->Stop();
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
            doneChanged.notify_all();
        });
        bool inTime = false;
        {
            std::unique_lock<std::mutex> lock(doneMutex);
            inTime = doneChanged.wait_for(lock, std::chrono::milliseconds(StopBoundMs), [&] { return done; });
        }
        const qint64 tookMs = clock.elapsed();
        ::kill(daemon, SIGCONT);
        stopper.join();
        qInfo("Stop with the sound server stopped took %lld ms", tookMs);
        QVERIFY2(inTime, qPrintable(QString("Stop still waited after %1 ms").arg(StopBoundMs)));
        QCOMPARE(notices.load(), 0);   // a stop asked for is no error
    }
};

QTEST_GUILESS_MAIN(TestCaptureDevices)
#include "tst_capturedevices.moc"
