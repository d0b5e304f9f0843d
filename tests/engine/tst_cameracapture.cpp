// "tq_dshow" in libobs: a test-pattern camera opened through the run-time properties shows its
// pattern on the output, follows resolution and frame-interval changes, reports a busy device as
// not opened, and asks for its event work when the device goes.
#include <mediatest.h>

#include <obs-ext/obs-ext.h>
#include <platform/capture/capturetypes.h>
#include <platform/capture/videobackend.h>

#include <fakevideobackend.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace DirectShow;

namespace {

struct Property {
    obs_runtime_property_t *handle;
    Property(obs_source_t *source, const char *name) : handle(obs_source_get_property(source, name)) {}
    ~Property() { property_destroy(handle); }
};

long long IntOf(obs_source_t *source, const char *name) { return property_int_get(Property(source, name).handle); }
bool BoolOf(obs_source_t *source, const char *name) { return property_bool_get(Property(source, name).handle); }
QString StrOf(obs_source_t *source, const char *name)
{
    return QString::fromStdString(property_str_get(Property(source, name).handle));
}
void SetInt(obs_source_t *source, const char *name, long long v) { property_int_set(Property(source, name).handle, v); }
void SetStr(obs_source_t *source, const char *name, const char *v) { property_str_set(Property(source, name).handle, v); }

OBSSource Camera(const std::string &name, const std::string &path, int cx, int cy)
{
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "video_device_id", EncodeDeviceId(name, path).c_str());
    obs_data_set_int(settings, "cx", cx);
    obs_data_set_int(settings, "cy", cy);
    obs_data_set_int(settings, "frameInterval", 333333);
    obs_data_set_int(settings, "format", 301);
    obs_data_set_string(settings, "resolution", "320x240");
    obs_data_set_int(settings, "buffering", 2);
    obs_data_set_string(settings, "color_space", "601");
    obs_data_set_string(settings, "color_range", "full");
    obs_source_t *created = obs_source_create("tq_dshow", name.c_str(), settings, nullptr);
    obs_data_release(settings);
    OBSSource source = created;
    obs_source_release(created);
    return source;
}

// The source fitted into the whole canvas on channel 0.
OBSScene ShowFitted(obs_source_t *source)
{
    obs_scene_t *created = obs_scene_create("camera test");
    OBSScene scene = created;
    obs_scene_release(created);
    obs_sceneitem_t *item = obs_scene_add(scene, source);
    obs_video_info ovi = {};
    obs_get_video_info(&ovi);
    vec2 bounds;
    vec2_set(&bounds, float(ovi.base_width), float(ovi.base_height));
    obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
    obs_sceneitem_set_bounds(item, &bounds);
    obs_set_output_source(0, obs_scene_get_source(scene));
    return scene;
}

// Whether a column of the output shows the pattern's bar there, on one of two rows (the sweeping
// band may cover one), within the output's usual wait: the first frames of a capture just opened
// take seconds in a sanitizer build on a busy machine.
bool ShowsBar(int x, int width)
{
    int r, g, b;
    TestPatternBarColour(x, width, r, g, b);
    const auto bar = [=](const mediatest::Rgb &seen) { return mediatest::Near(seen, r, g, b, 30); };
    const QDeadlineTimer deadline(20000);
    mediatest::Rgb rgb;
    while (!deadline.hasExpired()) {
        for (int y : {150, 450}) {
            if (mediatest::WaitForOutputPixelMatching(x, y, bar, rgb, int(qBound<qint64>(1, deadline.remainingTime(), 500))))
                return true;
        }
    }
    return false;
}

std::atomic<int> processEventRequests{0};
void OnProcessEvent(void *, calldata_t *cd)
{
    if (calldata_ptr(cd, "source"))
        ++processEventRequests;
}

} // namespace

class TestCameraCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
        QVERIFY(obs_source_type_exists("tq_dshow"));
        signal_handler_connect(obs_get_signal_handler(), CameraProcessEventSignal, OnProcessEvent, nullptr);
    }
    void cleanupTestCase()
    {
        signal_handler_disconnect(obs_get_signal_handler(), CameraProcessEventSignal, OnProcessEvent, nullptr);
        obs_set_output_source(0, nullptr);
        UnplugAllTestPatterns();
        mediatest::Stop();
    }
    void cleanup()
    {
        obs_set_output_source(0, nullptr);
        UnplugAllTestPatterns();
    }

    void newSourceIsClosed()
    {
        TestPatternSpec spec;
        const std::string path = PlugTestPattern(spec);
        OBSSource camera = Camera(spec.name, path, 640, 480);
        QCOMPARE(IntOf(camera, "Activate"), 0ll);
        QVERIFY(!BoolOf(camera, "Opened"));
        QVERIFY(!BoolOf(camera, "DeviceLosted"));
        QCOMPARE(StrOf(camera, "Resolution"), QString("640x480"));
        QCOMPARE(IntOf(camera, "FrameInterval"), 333333ll);
    }

    void openShowsThePattern()
    {
        TestPatternSpec spec;
        spec.name = "Pattern A";
        const std::string path = PlugTestPattern(spec);
        OBSSource camera = Camera(spec.name, path, 640, 480);
        OBSScene scene = ShowFitted(camera);
        SetInt(camera, "Activate", 1);
        QCOMPARE(IntOf(camera, "Activate"), 1ll);
        QVERIFY(BoolOf(camera, "Opened"));
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 640u, 10000);
        QCOMPARE(obs_source_get_height(camera), 480u);
        for (int bar : {1, 5, 6})   // yellow, red, blue
            QVERIFY2(ShowsBar(bar * 160 + 80, 1280), qPrintable(QString("bar %1").arg(bar)));

        SetInt(camera, "Activate", 0);
        QCOMPARE(IntOf(camera, "Activate"), 0ll);
        QVERIFY(!BoolOf(camera, "Opened"));
    }

    // A device whose lines are padded (its bytesperline beyond the picture's width) gives the
    // picture it sends: every bar of the pattern in its place on every line, not sheared sideways.
    void paddedLinesAreNotSheared_data()
    {
        QTest::addColumn<uint>("pixelFormat");
        QTest::addColumn<int>("padding");
        QTest::newRow("YUYV, no padding") << uint(V4L2_PIX_FMT_YUYV) << 0;
        QTest::newRow("YUYV, lines padded by 64 bytes") << uint(V4L2_PIX_FMT_YUYV) << 64;
        QTest::newRow("I420, lines padded by 32 bytes") << uint(V4L2_PIX_FMT_YUV420) << 32;
        QTest::newRow("NV12, lines padded by 96 bytes") << uint(V4L2_PIX_FMT_NV12) << 96;
    }
    void paddedLinesAreNotSheared()
    {
        QFETCH(uint, pixelFormat);
        QFETCH(int, padding);
        TestPatternSpec spec;
        spec.name = "Padded Pattern";
        spec.sizes = {{640, 480}};
        spec.pixelFormats = {pixelFormat};
        spec.linePadding = padding;
        const std::string path = PlugTestPattern(spec);
        {   // the device says so itself
            int error = 0;
            std::unique_ptr<VideoNode> node = CurrentVideoBackend()->OpenNode(path, error);
            QVERIFY(node);
            v4l2_format format = {};
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            QCOMPARE(node->GetFormat(format), 0);
            QCOMPARE(int(format.fmt.pix.bytesperline), (pixelFormat == V4L2_PIX_FMT_YUYV ? 1280 : 640) + padding);
        }
        OBSSource camera = Camera(spec.name, path, 640, 480);
        OBSScene scene = ShowFitted(camera);
        SetInt(camera, "Activate", 1);
        QVERIFY(BoolOf(camera, "Opened"));
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 640u, 10000);
        QCOMPARE(obs_source_get_height(camera), 480u);
        // Lines from top to above the frame counter, further apart than the sweeping band is high,
        // so the band covers one of them at most; each of the others must show all eight bars.
        QString last;
        const auto linesWithBars = [&last] {
            QImage frame;
            if (!mediatest::OutputFrame(frame))
                return 0;
            int good = 0;
            last.clear();
            for (int y : {40, 160, 280, 400, 520, 640}) {
                bool all = true;
                for (int bar = 0; bar < 8; ++bar) {
                    const int x = bar * 160 + 80;
                    int r, g, b;
                    TestPatternBarColour(x, frame.width(), r, g, b);
                    const QRgb pixel = frame.pixel(x, y);
                    mediatest::Rgb seen;
                    seen.r = qRed(pixel);
                    seen.g = qGreen(pixel);
                    seen.b = qBlue(pixel);
                    if (!mediatest::Near(seen, r, g, b, 30)) {
                        all = false;
                        last += QString(" (%1,%2)=%3,%4,%5").arg(x).arg(y).arg(seen.r).arg(seen.g).arg(seen.b);
                        break;
                    }
                }
                good += all;
            }
            return good;
        };
        // A sheared picture stays sheared, so the wait has one deadline (no second, longer round as
        // QTRY_* takes on failure: each frame read is costly on a busy machine).
        QElapsedTimer clock;
        clock.start();
        int good = 0;
        while ((good = linesWithBars()) < 5 && clock.elapsed() < 20000)
            QCoreApplication::processEvents();
        QVERIFY2(good >= 5, qPrintable(QString("%1 of 6 lines show the bars; off the bars:").arg(good) + last));
        SetInt(camera, "Activate", 0);
    }

    // The full text of the panel's entry is accepted; the size before the space is taken.
    void resolutionAndInterval()
    {
        TestPatternSpec spec;
        const std::string path = PlugTestPattern(spec);
        OBSSource camera = Camera(spec.name, path, 320, 240);
        SetInt(camera, "Activate", 1);
        QCOMPARE(IntOf(camera, "Activate"), 1ll);
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 320u, 10000);

        Property batch(camera, "BatchUpdate");
        property_bool_set(batch.handle, true);
        SetStr(camera, "Resolution", "1280x720 (16 : 9)");
        property_bool_set(batch.handle, false);
        QCOMPARE(StrOf(camera, "Resolution"), QString("1280x720"));
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 1280u, 10000);
        QCOMPARE(obs_source_get_height(camera), 720u);
        QVERIFY(BoolOf(camera, "Opened"));

        SetInt(camera, "FrameInterval", 666666);
        QCOMPARE(IntOf(camera, "FrameInterval"), 666666ll);
        SetStr(camera, "Resolution", "garbage");   // not a size: ignored
        QCOMPARE(StrOf(camera, "Resolution"), QString("1280x720"));
        obs_data_t *settings = obs_source_get_settings(camera);
        QCOMPARE(obs_data_get_int(settings, "cx"), 1280ll);
        QCOMPARE(obs_data_get_int(settings, "frameInterval"), 666666ll);
        obs_data_release(settings);
        SetInt(camera, "Activate", 0);
    }

    // The device's controls are its properties while it is open; a changed setting reaches the device.
    void deviceControlsAsProperties()
    {
        TestPatternSpec spec;
        const std::string path = PlugTestPattern(spec);
        OBSSource camera = Camera(spec.name, path, 320, 240);
        obs_properties_t *closed = obs_source_properties(camera);
        QStringList names;   // while closed: the device choice, its sizes and the on/off button only
        for (obs_property_t *p = obs_properties_first(closed); p; obs_property_next(&p))
            names << obs_property_name(p);
        QCOMPARE(names, (QStringList{"video_device_id", "resolution", "activate"}));
        obs_properties_destroy(closed);
        SetInt(camera, "Activate", 1);
        const QString key = QString("control_%1").arg(V4L2_CID_BRIGHTNESS);
        obs_properties_t *open = obs_source_properties(camera);
        obs_property_t *brightness = obs_properties_get(open, key.toUtf8().constData());
        QVERIFY(brightness);
        QCOMPARE(QString(obs_property_description(brightness)), QString("Brightness"));
        QCOMPARE(obs_property_int_max(brightness), 255);
        obs_properties_destroy(open);
        obs_data_t *settings = obs_data_create();
        obs_data_set_int(settings, key.toUtf8().constData(), 200);
        obs_source_update(camera, settings);
        obs_data_release(settings);
        open = obs_source_properties(camera);
        obs_data_t *current = obs_source_get_settings(camera);
        QCOMPARE(obs_data_get_int(current, key.toUtf8().constData()), 200ll);
        obs_data_release(current);
        int error = 0;
        std::unique_ptr<VideoNode> node = CurrentVideoBackend()->OpenNode(path, error);
        QVERIFY(node);
        auto deviceBrightness = [&node] {
            v4l2_control control = {};
            control.id = V4L2_CID_BRIGHTNESS;
            return node->GetControl(control) == 0 ? control.value : -1;
        };
        QTRY_COMPARE(deviceBrightness(), 200);   // the device took it (libobs applies updates on its video tick)
        obs_properties_destroy(open);
        SetInt(camera, "Activate", 0);
    }

    void busyDeviceDoesNotOpen()
    {
        TestPatternSpec spec;
        const std::string path = PlugTestPattern(spec);
        OBSSource first = Camera(spec.name, path, 320, 240);
        OBSSource second = Camera(spec.name, path, 320, 240);
        SetInt(first, "Activate", 1);
        QCOMPARE(IntOf(first, "Activate"), 1ll);
        SetInt(second, "Activate", 1);
        QCOMPARE(IntOf(second, "Activate"), 0ll);
        QVERIFY(!BoolOf(second, "Opened"));
        SetInt(first, "Activate", 0);
    }

    // A lost device asks for its event work in-process; the work keeps the source "Opened" so the
    // manager knows to reopen it, and a close afterwards closes it.
    void lostDeviceAsksForEventWork()
    {
        TestPatternSpec spec;
        const std::string path = PlugTestPattern(spec);
        OBSSource camera = Camera(spec.name, path, 320, 240);
        SetInt(camera, "Activate", 1);
        QVERIFY(BoolOf(camera, "Opened"));
        const int before = processEventRequests;
        UnplugTestPattern(path);
        QTRY_VERIFY_WITH_TIMEOUT(processEventRequests > before, 10000);
        Property work(camera, "ProcessEvent");
        QVERIFY(property_func_process(work.handle));
        QVERIFY(BoolOf(camera, "Opened"));
        SetInt(camera, "Activate", 0);
        QVERIFY(!BoolOf(camera, "Opened"));
        // Back again: it opens.
        spec.path = path;
        PlugTestPattern(spec);
        SetInt(camera, "Activate", 1);
        QCOMPARE(IntOf(camera, "Activate"), 1ll);
        SetInt(camera, "Activate", 0);
    }

    // A transport stream made by ffmpeg (H.264 and AAC on the packet ids of the Hauppauge row)
    // from a fake device of that name decodes to pictures in the source.
    void transportStreamDevice()
    {
        QTemporaryDir folder;
        const QString file = folder.path() + "/hdpvr.ts";
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x480:rate=30", "-f", "lavfi",
                                "-i", "sine=frequency=440", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-f", "mpegts", "-streamid", "0:0x1011",
                                "-streamid", "1:0x1100", file});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile ts(file);
        QVERIFY(ts.open(QIODevice::ReadOnly));
        const QByteArray bytes = ts.readAll();
        QVERIFY(bytes.size() > 188 * 10);

        fakev4l2::Device device;
        device.card = "Hauppauge HD PVR Capture";
        device.path = "/dev/video20";
        fakev4l2::Format mpeg;
        mpeg.pixelFormat = V4L2_PIX_FMT_MPEG;
        device.formats = {mpeg};
        constexpr int Chunk = 188 * 32;
        for (int at = 0; at < bytes.size(); at += Chunk) {
            const QByteArray part = bytes.mid(at, Chunk);
            device.chunks.emplace_back(part.begin(), part.end());
        }
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device}));
        OBSSource camera = Camera(device.card, device.path, 720, 480);
        static std::atomic<int> audioFrames{0};
        audioFrames = 0;
        auto onAudio = [](void *, obs_source_t *, const audio_data *audio, bool) { audioFrames += int(audio->frames); };
        obs_source_add_audio_capture_callback(camera, onAudio, nullptr);
        OBSScene scene = ShowFitted(camera);
        SetInt(camera, "Activate", 1);
        QCOMPARE(IntOf(camera, "Activate"), 1ll);
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(camera), 720u, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(audioFrames > 4410, 20000);   // its sound too, a tenth of a second and more
        QCOMPARE(obs_source_get_height(camera), 480u);
        // testsrc's picture: not the black of an empty source somewhere in its upper half.
        mediatest::Rgb rgb;
        const auto lit = [](const mediatest::Rgb &seen) { return seen.r + seen.g + seen.b > 60; };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(320, 200, lit, rgb),
                 qPrintable(QString("%1 %2 %3").arg(rgb.r).arg(rgb.g).arg(rgb.b)));
        SetInt(camera, "Activate", 0);
        obs_source_remove_audio_capture_callback(camera, onAudio, nullptr);
        DirectShow::SetVideoBackend(nullptr);
    }
};

QTEST_MAIN(TestCameraCapture)
#include "tst_cameracapture.moc"
