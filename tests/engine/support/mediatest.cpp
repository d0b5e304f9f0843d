/*
 * Runs a real libobs core and outside programs for tests, and reads back what they produce. Start
 * must succeed before modules are loaded, sources made or pixels read, and Stop ends the session.
 * The pixel readers register a raw video callback that copies one frame under a mutex, while the
 * calling thread pumps Qt events and polls for it. The rest drives nginx, ffmpeg and ffprobe as
 * child processes and turns their output into values a test can compare.
 */
#include "mediatest.h"

#include <QThread>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QCoreApplication>

#include <platform/display.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace mediatest {

QString PluginDir() { return QStringLiteral(VOREN_PLUGIN_DIR); }

bool Start(uint32_t width, uint32_t height, uint32_t fps, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // Done first, so an unsuitable display is reported before any part of libobs has been started.
    if (!platform::UseOwnEngineDisplay())
        return fail("not on X11 (run under xvfb with QT_QPA_PLATFORM=xcb)");
    if (!obs_startup("en-US", nullptr, nullptr))
        return fail("obs_startup failed");
    obs_audio_info2 audio = {};
    audio.samples_per_sec = 44100;
    audio.speakers = SPEAKERS_STEREO;
    audio.max_buffering_ms = 1000;
    if (!obs_reset_audio2(&audio))
        return fail("audio reset failed");
    obs_video_info video = {};
    video.graphics_module = "libobs-opengl";
    video.fps_num = fps;
    video.fps_den = 1;
    // Canvas and output have the same size, so nothing is scaled and a canvas position is also the
    // pixel position in the output frame.
    video.base_width = video.output_width = width;
    video.base_height = video.output_height = height;
    video.output_format = VIDEO_FORMAT_NV12;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.gpu_conversion = true;
    video.scale_type = OBS_SCALE_BICUBIC;
    const int code = obs_reset_video(&video);
    if (code != OBS_VIDEO_SUCCESS)
        return fail(QString("video reset failed: %1").arg(code));
    return true;
}

void LoadStagedModules()
{
    const QByteArray bin = PluginDir().toUtf8();
    // libobs puts each module's name in place of %module% when it looks for that module's data
    // folder.
    const QByteArray data = QByteArray(VOREN_PLUGIN_DATA_DIR) + "/%module%";
    obs_add_module_path(bin.constData(), data.constData());
    obs_load_all_modules();
    // Runs the modules' post-load hooks, which may rely on other modules and so must wait until
    // all are loaded.
    obs_post_load_modules();
}

void Stop()
{
    // Each output channel holds a reference to its source. Emptying them lets those sources go
    // before libobs shuts down.
    for (uint32_t channel = 0; channel < MAX_CHANNELS; ++channel)
        obs_set_output_source(channel, nullptr);
    obs_shutdown();
}

namespace {

// Shared by the thread that delivers video and the thread that waits. The position is filled in
// before the callback is registered; the mutex guards done and the samples.
struct FrameGrab {
    std::mutex mutex;
    bool done = false;
    int x = 0, y = 0;
    int Y = 0, U = 0, V = 0;
};

void OnFrame(void *param, struct video_data *frame)
{
    auto *grab = static_cast<FrameGrab *>(param);
    std::lock_guard<std::mutex> lock(grab->mutex);
    // Only the first frame counts. Later ones may arrive before the callback is removed and must
    // not overwrite the sample.
    if (grab->done)
        return;
    // I420: full-size Y plane, quarter-size U and V planes.
    grab->Y = frame->data[0][grab->y * frame->linesize[0] + grab->x];
    // One U and one V sample cover a 2x2 block of pixels: for x = 101 and y = 51 the chroma is
    // read at column 50 of row 25.
    grab->U = frame->data[1][(grab->y / 2) * frame->linesize[1] + grab->x / 2];
    grab->V = frame->data[2][(grab->y / 2) * frame->linesize[2] + grab->x / 2];
    grab->done = true;
}

// Adding 0.5 rounds to the nearest whole number before limiting to 0..255: 127.6 gives 128, 300
// gives 255 and -3.2 gives 0.
int Clamp(double v) { return std::max(0, std::min(255, int(v + 0.5))); }

// Holds a whole I420 frame without row padding. The waiting side sets width and height before
// registering the callback, which sizes the planes from them.
struct WholeFrameGrab {
    std::mutex mutex;
    bool done = false;
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

void OnWholeFrame(void *param, struct video_data *frame)
{
    auto *grab = static_cast<WholeFrameGrab *>(param);
    std::lock_guard<std::mutex> lock(grab->mutex);
    if (grab->done)
        return;
    const int w = grab->width, h = grab->height;
    grab->y.resize(size_t(w) * h);
    grab->u.resize(size_t(w / 2) * (h / 2));
    grab->v.resize(size_t(w / 2) * (h / 2));
    // Copied row by row because linesize may be larger than the visible width; one block copy
    // would carry the padding along and slant the picture.
    for (int row = 0; row < h; ++row)
        memcpy(&grab->y[size_t(row) * w], frame->data[0] + row * frame->linesize[0], size_t(w));
    for (int row = 0; row < h / 2; ++row) {
        memcpy(&grab->u[size_t(row) * (w / 2)], frame->data[1] + row * frame->linesize[1], size_t(w / 2));
        memcpy(&grab->v[size_t(row) * (w / 2)], frame->data[2] + row * frame->linesize[2], size_t(w / 2));
    }
    grab->done = true;
}

} // namespace

// Waits for one rendered frame and converts it to RGB. On failure or timeout it returns false and
// leaves image untouched.
bool OutputFrame(QImage &image, int timeoutMs)
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return false;
    WholeFrameGrab grab;
    grab.width = int(ovi.output_width);
    grab.height = int(ovi.output_height);
    video_scale_info conversion = {};
    // Start sets the output to NV12, which has two planes. Asking for I420 here makes libobs
    // convert, so the callback can read three separate planes.
    conversion.format = VIDEO_FORMAT_I420;
    conversion.width = ovi.output_width;
    conversion.height = ovi.output_height;
    conversion.range = VIDEO_RANGE_PARTIAL;
    conversion.colorspace = VIDEO_CS_709;
    obs_add_raw_video_callback(&conversion, OnWholeFrame, &grab);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    while (!done && clock.elapsed() < timeoutMs) {
        // Events are pumped while waiting so that work queued on this thread still runs. The lock
        // is taken after the sleep and dropped at the end of each round, so the callback is not
        // held up.
        QCoreApplication::processEvents();
        QThread::msleep(10);
        std::lock_guard<std::mutex> lock(grab.mutex);
        done = grab.done;
    }
    // The callback has a pointer to the local grab, so it must be removed before any return,
    // including the timeout. After this the planes are read without the lock.
    obs_remove_raw_video_callback(OnWholeFrame, &grab);
    if (!done)
        return false;
    image = QImage(grab.width, grab.height, QImage::Format_RGB32);
    for (int row = 0; row < grab.height; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 0; col < grab.width; ++col) {
            // Index of the chroma sample shared by a 2x2 block: in a picture 4 pixels wide, row 3
            // and column 2 give 1 * 2 + 1 = 3.
            const size_t c = size_t(row / 2) * (grab.width / 2) + col / 2;
            // BT.709 limited range: luma 16 is black and 235 is white. With neutral chroma of 128,
            // luma 235 gives 1.164 * 219 = 254.9, which Clamp rounds to 255.
            const double Y = 1.164 * (grab.y[size_t(row) * grab.width + col] - 16), U = grab.u[c] - 128.0,
                         V = grab.v[c] - 128.0;
            line[col] = qRgb(Clamp(Y + 1.793 * V), Clamp(Y - 0.213 * U - 0.533 * V), Clamp(Y + 2.112 * U));
        }
    }
    return true;
}

namespace {

// Colour of the output pixel at (x, y) in the next frame rendered after the call.
bool NextOutputPixel(int x, int y, Rgb &rgb, const QDeadlineTimer &deadline)
{
    obs_video_info ovi;
    if (!obs_get_video_info(&ovi))
        return false;
    // The position must lie inside the output picture, since OnFrame uses it directly to index the
    // planes.
    FrameGrab grab;
    grab.x = x;
    grab.y = y;
    video_scale_info conversion = {};
    conversion.format = VIDEO_FORMAT_I420;
    conversion.width = ovi.output_width;
    conversion.height = ovi.output_height;
    conversion.range = VIDEO_RANGE_PARTIAL;
    conversion.colorspace = VIDEO_CS_709;
    obs_add_raw_video_callback(&conversion, OnFrame, &grab);
    bool done = false;
    // The deadline belongs to the caller and is shared by successive calls, so reading many frames
    // does not stretch the total wait.
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
        std::lock_guard<std::mutex> lock(grab.mutex);
        done = grab.done;
    }
    // Removed on the timeout path too, because grab is about to go out of scope.
    obs_remove_raw_video_callback(OnFrame, &grab);
    if (!done)
        return false;
    // BT.709, limited range.
    const double Y = 1.164 * (grab.Y - 16), U = grab.U - 128, V = grab.V - 128;
    rgb.r = Clamp(Y + 1.793 * V);
    rgb.g = Clamp(Y - 0.213 * U - 0.533 * V);
    rgb.b = Clamp(Y + 2.112 * U);
    return true;
}

} // namespace

bool WaitForOutputPixelMatching(int x, int y, const std::function<bool(const Rgb &)> &accept, Rgb &seen, int timeoutMs)
{
    // The frames in flight may predate the change the caller waits for: read fresh ones until the
    // colour shows or the time is up.
    const QDeadlineTimer deadline(timeoutMs);
    // A result of -1 in all three parts means no frame arrived at all. Otherwise seen keeps the
    // last colour read, even when it was not accepted, so a test can report it.
    seen = Rgb{-1, -1, -1};
    while (NextOutputPixel(x, y, seen, deadline)) {
        if (accept(seen))
            return true;
    }
    return false;
}

bool WaitForOutputPixel(int x, int y, int r, int g, int b, Rgb &seen, int timeoutMs)
{
    return WaitForOutputPixelMatching(x, y, [=](const Rgb &rgb) { return Near(rgb, r, g, b); }, seen, timeoutMs);
}

bool Near(const Rgb &a, int r, int g, int b, int tolerance)
{
    return testsupport::Near(QColor(a.r, a.g, a.b), r, g, b, tolerance);
}

// Takes the colour as ARGB and swaps red and blue for libobs: 0xff102030 becomes 0xff302010, with
// alpha and green staying in place.
OBSSource ColorSource(const char *name, uint32_t argb, uint32_t width, uint32_t height)
{
    obs_data_t *settings = obs_data_create();
    // libobs colours are ABGR.
    const uint32_t abgr = (argb & 0xff00ff00u) | ((argb & 0xffu) << 16) | ((argb >> 16) & 0xffu);
    obs_data_set_int(settings, "color", abgr);
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_source_t *created = obs_source_create("color_source_v3", name, settings, nullptr);
    obs_data_release(settings);
    // OBSSource takes a reference of its own, so the one from obs_source_create is released next.
    // The returned wrapper then keeps the source alive.
    OBSSource source = created;
    obs_source_release(created);
    return source;
}

} // namespace mediatest

#include <shell/configpath.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace mediatest {

// Replaces the whole file and succeeds only if every byte was accepted. The folder is not created
// here, so it must already exist or opening fails.
bool WriteServiceJson(const QByteArray &json)
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/service.json") <= 0)
        return false;
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(json) == json.size();
}

// Members are destroyed in reverse order, so the nginx Daemon object goes before the temporary
// folder holding its config, log and recordings is removed.
struct RtmpServer::Private {
    QTemporaryDir dir;
    std::unique_ptr<testsupport::Daemon> nginx;
};

RtmpServer::RtmpServer() : d(std::make_unique<Private>()) {}
// Defined here, where Private is a complete type, as unique_ptr needs that to delete it.
RtmpServer::~RtmpServer() = default;

QString RtmpServer::folder() const { return d->dir.path(); }
QString RtmpServer::url() const { return QString("rtmp://127.0.0.1:%1/live").arg(m_port); }

bool RtmpServer::start(QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QFile templateFile(testsupport::sourceDir() + "/tools/nginx/rtmp.conf.in");
    if (!templateFile.open(QIODevice::ReadOnly))
        return fail("no nginx template");
    // The port is picked once and kept, so url() stays the same when the server is stopped and
    // started again. Before the first start it does not yet name a chosen port.
    if (!m_port)
        m_port = testsupport::freeLoopbackPort();
    QString config = QString::fromUtf8(templateFile.readAll());
    config.replace("@PORT@", QString::number(m_port)).replace("@DIR@", folder());
    QDir(folder()).mkpath("record");
    // Gives read, write and execute rights to everyone, as nginx's worker may run under another
    // account than the test and has to create recordings here.
    QFile::setPermissions(folder() + "/record", QFileDevice::Permissions(0x7777));
    const QString configPath = folder() + "/nginx.conf";
    QFile out(configPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(config.toUtf8()) < 0)
        return fail("cannot write the nginx config");
    // Flushes the buffered text to disk; nginx reads the file from its own process and could
    // otherwise find it incomplete.
    out.close();
    // The prefix, log and config all point into the temporary folder, which keeps the system's own
    // nginx files out of it and lets a failed start quote the log.
    d->nginx = std::make_unique<testsupport::Daemon>(
        "/usr/sbin/nginx", QStringList{"-p", folder(), "-e", folder() + "/error.log", "-c", configPath});
    if (!d->nginx->start(m_port))
        return fail("nginx did not start: " + QString::fromUtf8(testsupport::readFile(folder() + "/error.log")));
    return true;
}

// Does nothing before the first start. The folder stays until the RtmpServer is destroyed, so
// recordings can still be read after stopping.
void RtmpServer::stop()
{
    if (d->nginx)
        d->nginx->stop();
}

// Publishes a generated picture with a 440 Hz tone as H.264 and AAC; picture is an ffmpeg lavfi
// source description. -re paces it like a live source and -g 30 asks for a keyframe at least every
// 30 frames. The caller owns the running publisher; null means it did not start.
std::unique_ptr<testsupport::Daemon> PublishPattern(const QString &url, const QString &picture)
{
    auto publisher = std::make_unique<testsupport::Daemon>(
        "ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                              "sine=frequency=440", "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                              "-g", "30", "-c:a", "aac", "-f", "flv", url});
    return publisher->start() ? std::move(publisher) : nullptr;
}

// Gives one line per stream in file order, such as "video h264 1280x720 30/1" or "audio aac 44100
// 2", and skips other kinds. A timeout or output that is not JSON gives an empty list.
QStringList ProbeStreams(const QString &path)
{
    const testsupport::RunResult probe = testsupport::runProgram(
        "ffprobe", {"-v", "error", "-show_streams", "-of", "json", path}, QProcessEnvironment::systemEnvironment(),
        QString(), 20000);
    if (!probe.finished)
        return {};
    const QJsonArray streams = QJsonDocument::fromJson(probe.out).object().value("streams").toArray();
    QStringList result;
    for (const QJsonValue &value : streams) {
        const QJsonObject s = value.toObject();
        if (s.value("codec_type").toString() == "video")
            result << QString("video %1 %2x%3 %4")
                          .arg(s.value("codec_name").toString())
                          .arg(s.value("width").toInt())
                          .arg(s.value("height").toInt())
                          .arg(s.value("r_frame_rate").toString());
        else if (s.value("codec_type").toString() == "audio")
            result << QString("audio %1 %2 %3")
                          .arg(s.value("codec_name").toString())
                          .arg(s.value("sample_rate").toString())
                          .arg(s.value("channels").toInt());
    }
    return result;
}

// Returns the cropped pixels as packed RGB, three bytes each, row after row: an area of 4x2 gives
// 24 bytes. Messages from ffmpeg are only logged as a warning, so callers should check the size
// before indexing.
QByteArray VideoFrameArea(const QString &file, double seconds, const QRect &area)
{
    const testsupport::RunResult ffmpeg = testsupport::runProgram(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-ss", QString::number(seconds), "-i", file, "-frames:v", "1", "-vf",
         QString("crop=%1:%2:%3:%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()), "-f", "rawvideo",
         "-pix_fmt", "rgb24", "-"},
        QProcessEnvironment::systemEnvironment(), QString(), 30000);
    if (!ffmpeg.finished)
        return QByteArray();
    if (!ffmpeg.err.isEmpty())
        qWarning("ffmpeg: %s", ffmpeg.err.constData());
    return ffmpeg.out;
}

QImage LastPicture(const QString &file, QString *error)
{
    // Removed with the picture on return, which is fine because image.load has read the pixels
    // into memory by then.
    QTemporaryDir folder;
    const QString picture = folder.filePath("last.png");
    // -update writes every picture over the one file, so the last one stays.
    const testsupport::RunResult ffmpeg = testsupport::runProgram(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-sseof", "-0.5", "-i", file, "-an", "-fps_mode", "passthrough", "-update", "1",
         "-y", picture},
        QProcessEnvironment::systemEnvironment());
    QImage image;
    if (ffmpeg.finished && ffmpeg.exitCode == 0)
        image.load(picture);
    // A null image covers both a failed ffmpeg run and a picture that could not be loaded, for
    // instance when no frame was decoded from the last half second.
    if (image.isNull() && error)
        *error = QString("ffmpeg (exit %1): %2").arg(ffmpeg.exitCode).arg(QString::fromUtf8(ffmpeg.err));
    return image;
}

// Measures the average loudness in dB of whatever the input arguments name; they must include
// their own -i. The log level is left alone because volumedetect reports through ffmpeg's log on
// stderr.
double MeanVolume(const QStringList &input, const QProcessEnvironment &env)
{
    const testsupport::RunResult result = testsupport::runProgram(
        "ffmpeg", QStringList{"-nostdin"} + input + QStringList{"-vn", "-af", "volumedetect", "-f", "null", "-"}, env,
        QString(), 60000);
    const QRegularExpressionMatch match =
        QRegularExpression("mean_volume: (-?[0-9.]+|-inf) dB").match(QString::fromUtf8(result.err));
    // A mean volume is at most 0 dB, so 1 cannot be a measurement and marks a missing result. Pure
    // silence is printed as -inf and becomes -1000, which still compares as very quiet.
    if (!match.hasMatch())
        return 1;
    return match.captured(1) == "-inf" ? -1000 : match.captured(1).toDouble();
}

} // namespace mediatest
