// The preview window's own grabber and the window itself: test-pattern cameras (the same ones CI
// gives the engine) and recorded devices that deliver YUYV, MJPEG or broken frames.
#include <detection/framegrabber.h>
#include <detection/detectioncomponent.h>
#include <detection/widgetcameradetectionout.h>
#include <detection/widgetcamerapainter.h>

#include <fakevideobackend.h>
#include <platform/capture/videobackend.h>
#include <testsupport.h>
#include <windowwait.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QSlider>
#include <QComboBox>
#include <QAbstractItemView>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QtTest>

namespace {

fakev4l2::Device RecordedDevice(const std::string &path, uint32_t pixelFormat, std::vector<std::vector<uint8_t>> chunks)
{
    fakev4l2::Device device;
    device.path = path;
    device.card = "Recorded Camera";
    fakev4l2::Format format;
    format.pixelFormat = pixelFormat;
    fakev4l2::FrameSize large, small;
    large.width = 1280, large.height = 720, large.intervals = {{1, 30}};
    small.width = 320, small.height = 240, small.intervals = {{1, 30}};
    format.sizes = {large, small};
    device.formats = {format};
    device.chunks = std::move(chunks);
    return device;
}

std::vector<uint8_t> YuyvFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> frame(size_t(width) * height * 2);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = y, frame[i + 1] = u, frame[i + 2] = y, frame[i + 3] = v;
    }
    return frame;
}

using testsupport::Near;
constexpr int Tolerance = 24;   // per colour channel, where a test names none

// Whether a top-down RGB frame of 640 x 480 shows the pattern's bars as input `input` draws them
// (the sweeping band is never on both of two rows 240 apart).
bool ShowsInput(const uchar *pixels, int input)
{
    for (int bar = 0; bar < 8; ++bar) {
        const int x = bar * 80 + 40;
        int r = 0, g = 0, b = 0;
        DirectShow::TestPatternBarColour(x, 640, input, r, g, b);
        if (!Near(pixels + 3 * (60 * 640 + x), r, g, b, 32) && !Near(pixels + 3 * (300 * 640 + x), r, g, b, 32))
            return false;
    }
    return true;
}

// Whether row y of a top-down RGB frame of 640 x 480 shows the pattern's eight bars, in colour or,
// for a grey camera, as their luma.
bool RowShowsBars(const uchar *pixels, int y, bool grey)
{
    for (int bar = 0; bar < 8; ++bar) {
        const int x = bar * 80 + 40;
        int r = 0, g = 0, b = 0;
        DirectShow::TestPatternBarColour(x, 640, r, g, b);
        if (grey)
            r = g = b = qRound(0.299 * r + 0.587 * g + 0.114 * b);
        if (!Near(pixels + 3 * (y * 640 + x), r, g, b, 32))
            return false;
    }
    return true;
}

// A capture card: composite and S-video inputs without standards, a tuner with three.
DirectShow::TestPatternSpec CaptureCard()
{
    DirectShow::TestPatternSpec spec;
    spec.name = "Pattern Capture Card";
    spec.inputs = {{"Composite 1", V4L2_INPUT_TYPE_CAMERA, 0},
                   {"S-Video 2", V4L2_INPUT_TYPE_CAMERA, 0},
                   {"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL_B | V4L2_STD_NTSC_M | V4L2_STD_SECAM_K}};
    return spec;
}

int CurrentInput(const std::string &path)
{
    int error = 0;
    auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
    int input = -1;
    return node && node->GetInput(input) == 0 ? input : -1;
}

v4l2_std_id CurrentStandard(const std::string &path)
{
    int error = 0;
    auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
    v4l2_std_id id = 0;
    return node && node->GetStd(id) == 0 ? id : 0;
}

} // namespace

class TestFrameGrabber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        DirectShow::UnplugAllTestPatterns();
        DirectShow::SetVideoBackend(nullptr);
    }

    void noCamera()
    {
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{}));
        FrameGrabber grabber;
        QVERIFY(!grabber.SetupDevice(0));
        QCOMPARE(grabber.GetPixels(0, true, false), nullptr);
        QVERIFY(!grabber.SetupDevice(20));
        QVERIFY(!grabber.SetupDevice(-1));
        grabber.StopDevice(20);
        QCOMPARE(grabber.GetWidth(0), 0);
    }

    void testPatternAtTheRequestedSize()
    {
        DirectShow::TestPatternSpec spec;
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        QVERIFY(!grabber.SetupDevice(0));   // a running slot is refused
        QVERIFY(grabber.IsDeviceSetup(0));
        QCOMPARE(grabber.GetWidth(0), 640);
        QCOMPARE(grabber.GetHeight(0), 480);
        QCOMPARE(grabber.GetSize(0), 921600);
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, true, true)) != nullptr, 10000);
        // Swapped and flipped back: top-down RGB, the first bar white on the top row, or on a row
        // 240 below when the sweeping band crosses the top (it is never on both).
        QVERIFY(Near(pixels + 3 * 10, 255, 255, 255, Tolerance) || Near(pixels + 3 * (240 * 640 + 10), 255, 255, 255, Tolerance));
        grabber.StopDevice(0);
        QVERIFY(!grabber.IsDeviceSetup(0));
        QCOMPARE(grabber.GetPixels(0, true, false), nullptr);
        QVERIFY(grabber.SetupDevice(0));   // a stopped slot can be set up again
    }

    // The planar path: a device that offers only I420 shows the same bars (the sweeping band is
    // never on both of two rows 240 apart).
    void i420TestPattern()
    {
        DirectShow::TestPatternSpec spec;
        spec.pixelFormats = {V4L2_PIX_FMT_YUV420};
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        QCOMPARE(grabber.GetWidth(0), 640);
        QCOMPARE(grabber.GetHeight(0), 480);
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, true, true)) != nullptr, 30000);
        for (int bar = 0; bar < 8; ++bar) {
            const int x = bar * 80 + 40;
            int r = 0, g = 0, b = 0;
            DirectShow::TestPatternBarColour(x, 640, r, g, b);
            const bool upper = Near(pixels + 3 * (60 * 640 + x), r, g, b, 32);
            const bool lower = Near(pixels + 3 * (300 * 640 + x), r, g, b, 32);
            QVERIFY2(upper || lower, qPrintable(QString("bar %1 at x %2").arg(bar).arg(x)));
        }
    }

    // Every format a camera may offer alone, as it comes and with lines a driver pads: set up at
    // 640 x 480 and showing the pattern's bars (the sweeping band is never on both rows checked).
    void everyFormat_data()
    {
        QTest::addColumn<uint>("fourcc");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("grey");
        const struct {
            const char *name;
            uint32_t fourcc;
            bool grey;
        } formats[] = {
            {"RGB24", V4L2_PIX_FMT_RGB24, false},     {"BGR24", V4L2_PIX_FMT_BGR24, false},
            {"BGR32", V4L2_PIX_FMT_BGR32, false},     {"XBGR32", V4L2_PIX_FMT_XBGR32, false},
            {"ABGR32", V4L2_PIX_FMT_ABGR32, false},   {"RGB32", V4L2_PIX_FMT_RGB32, false},
            {"XRGB32", V4L2_PIX_FMT_XRGB32, false},   {"ARGB32", V4L2_PIX_FMT_ARGB32, false},
            {"RGB555", V4L2_PIX_FMT_RGB555, false},   {"XRGB555", V4L2_PIX_FMT_XRGB555, false},
            {"RGB565", V4L2_PIX_FMT_RGB565, false},   {"YUYV", V4L2_PIX_FMT_YUYV, false},
            {"YVYU", V4L2_PIX_FMT_YVYU, false},       {"UYVY", V4L2_PIX_FMT_UYVY, false},
            {"I420", V4L2_PIX_FMT_YUV420, false},     {"YV12", V4L2_PIX_FMT_YVU420, false},
            {"YUV410", V4L2_PIX_FMT_YUV410, false},   {"YVU9", V4L2_PIX_FMT_YVU410, false},
            {"NV12", V4L2_PIX_FMT_NV12, false},       {"NV21", V4L2_PIX_FMT_NV21, false},
            {"GREY", V4L2_PIX_FMT_GREY, true},        {"Y41P", V4L2_PIX_FMT_Y41P, false},
            {"AYUV", V4L2_PIX_FMT_VUYA32, false},
        };
        for (const auto &format : formats) {
            QTest::newRow(format.name) << uint(format.fourcc) << 0 << format.grey;
            const QByteArray padded = QByteArray(format.name) + " padded";
            QTest::newRow(padded.constData()) << uint(format.fourcc) << 36 << format.grey;
        }
        QTest::newRow("MJPEG") << uint(V4L2_PIX_FMT_MJPEG) << 0 << false;   // compressed: no lines to pad
    }
    void everyFormat()
    {
        QFETCH(uint, fourcc);
        QFETCH(int, padding);
        QFETCH(bool, grey);
        DirectShow::TestPatternSpec spec;
        spec.pixelFormats = {fourcc};
        spec.linePadding = padding;
        const std::string path = DirectShow::PlugTestPattern(spec);
        {
            int error = 0;
            auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
            v4l2_format format = {};
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            QVERIFY(node && node->GetFormat(format) == 0);
            if (padding)   // the device pads indeed
                QVERIFY(format.fmt.pix.bytesperline >= format.fmt.pix.width + uint32_t(padding));
        }
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        QCOMPARE(grabber.GetWidth(0), 640);
        QCOMPARE(grabber.GetHeight(0), 480);
        const auto showsBars = [&grabber, grey] {
            const unsigned char *pixels = grabber.GetPixels(0, true, true);
            return pixels && (RowShowsBars(pixels, 60, grey) || RowShowsBars(pixels, 300, grey));
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsBars(), 30000);
    }

    // Padded lines read by their length: every bar stays in its column from the top row to the
    // counter strip, where a reader of unpadded lines slides the picture sideways row by row.
    void paddedLinesAreNotSheared_data()
    {
        QTest::addColumn<uint>("fourcc");
        QTest::newRow("I420") << uint(V4L2_PIX_FMT_YUV420);
        QTest::newRow("YV12") << uint(V4L2_PIX_FMT_YVU420);
        QTest::newRow("NV12") << uint(V4L2_PIX_FMT_NV12);
        QTest::newRow("YUYV") << uint(V4L2_PIX_FMT_YUYV);
        QTest::newRow("RGB24") << uint(V4L2_PIX_FMT_RGB24);
    }
    void paddedLinesAreNotSheared()
    {
        QFETCH(uint, fourcc);
        DirectShow::TestPatternSpec spec;
        spec.pixelFormats = {fourcc};
        spec.linePadding = 64;
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        const unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, true, true)) != nullptr, 30000);
        // Above the counter strip (the last 30 rows) each row is the bars or the grey band.
        int barRows = 0;
        for (int y = 0; y < 450; y += 2) {
            const bool bars = RowShowsBars(pixels, y, false);
            barRows += bars;
            bool band = true;
            for (int x = 40; x < 640; x += 80)
                band = band && Near(pixels + 3 * (y * 640 + x), 128, 128, 128, 32);
            QVERIFY2(bars || band, qPrintable(QString("row %1").arg(y)));
        }
        QVERIFY(barRows > 150);
    }

    // A requested size, a connection, a frame rate, and the device's name once it is set up.
    void setupVariants()
    {
        DirectShow::TestPatternSpec spec;
        spec.name = "Named Pattern";
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QCOMPARE(grabber.GetDeviceName(20), nullptr);
        QCOMPARE(QByteArray(grabber.GetDeviceName(0)), QByteArray());
        grabber.SetIdealFramerate(0, 15);
        QVERIFY(grabber.SetupDevice(0, 320, 240));
        QCOMPARE(grabber.GetWidth(0), 320);
        QCOMPARE(grabber.GetHeight(0), 240);
        QCOMPARE(grabber.GetSize(0), 320 * 240 * 3);
        QCOMPARE(grabber.GetFrameInterval(0), int64_t(666666));
        QCOMPARE(QByteArray(grabber.GetDeviceName(0)), QByteArray("Named Pattern"));
        QCOMPARE(grabber.GetPhysicalConnector(0), 2);
        grabber.SetIdealFramerate(0, 30);   // a running slot keeps its rate
        QCOMPARE(grabber.GetFrameInterval(0), int64_t(666666));
        grabber.StopDevice(0);

        QVERIFY(grabber.SetupDevice(0, FrameGrabber::Usb));
        QCOMPARE(grabber.GetPhysicalConnector(0), 11);
        QCOMPARE(grabber.GetWidth(0), 640);
        QCOMPARE(grabber.GetFrameInterval(0), int64_t(333333));   // a fresh slot: the device's own rate
        grabber.StopDevice(0);
        QVERIFY(grabber.SetupDevice(0, 1280, 720, FrameGrabber::SVideo));
        QCOMPARE(grabber.GetPhysicalConnector(0), 3);
        QCOMPARE(grabber.GetWidth(0), 1280);
        grabber.StopDevice(0);
        QVERIFY(!grabber.SetupDevice(0, 5));   // no such connection
        QVERIFY(!grabber.SetupDevice(0, 0, 480));
    }

    // A set-up with a connection switches the card to that input; one the card lacks leaves the
    // card on the input it is on. The pictures come from the chosen input.
    void inputRouting_data()
    {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("inputBefore");
        QTest::addColumn<int>("expected");
        QTest::newRow("composite") << int(FrameGrabber::Composite) << 2 << 0;
        QTest::newRow("s-video") << int(FrameGrabber::SVideo) << 0 << 1;
        QTest::newRow("tuner") << int(FrameGrabber::Tuner) << 0 << 2;
        QTest::newRow("usb: none, stays") << int(FrameGrabber::Usb) << 1 << 1;
        QTest::newRow("1394: none, stays") << int(FrameGrabber::Ieee1394) << 2 << 2;
    }
    void inputRouting()
    {
        QFETCH(int, connection);
        QFETCH(int, inputBefore);
        QFETCH(int, expected);
        const std::string path = DirectShow::PlugTestPattern(CaptureCard());
        {
            int error = 0;
            auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
            QVERIFY(node);
            QCOMPARE(node->SetInput(inputBefore), 0);
        }
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0, connection));
        QCOMPARE(CurrentInput(path), expected);
        const auto showsChosen = [&grabber, expected] {
            const unsigned char *pixels = grabber.GetPixels(0, true, true);
            return pixels && ShowsInput(pixels, expected);
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsChosen(), 30000);
    }

    // How a V4L2 input is read as a connector, and the standards table by position.
    void connectorsAndStandards_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("connector");
        QTest::newRow("tuner") << uint(V4L2_INPUT_TYPE_TUNER) << QByteArray("Television") << 1;
        QTest::newRow("composite") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("Composite 1") << 2;
        QTest::newRow("cvbs") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("CVBS0") << 2;
        QTest::newRow("s-video") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("S-Video 2") << 3;
        QTest::newRow("svideo") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("SVIDEO") << 3;
        QTest::newRow("firewire") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("FireWire") << 10;
        QTest::newRow("usb") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("USB input") << 11;
        QTest::newRow("webcam") << uint(V4L2_INPUT_TYPE_CAMERA) << QByteArray("Camera 1") << 0;
        QTest::newRow("touch") << uint(V4L2_INPUT_TYPE_TOUCH) << QByteArray("Composite") << 0;
    }
    void connectorsAndStandards()
    {
        QFETCH(uint, type);
        QFETCH(QByteArray, name);
        QFETCH(int, connector);
        QCOMPARE(FrameGrabber::PhysicalConnectorOfInput(type, name.constData()), connector);

        const uint64_t expected[FrameGrabber::VideoStandardCount] = {
            V4L2_STD_NTSC_M,  V4L2_STD_PAL_B,   V4L2_STD_PAL_D,    V4L2_STD_PAL_G,   V4L2_STD_PAL_H,
            V4L2_STD_PAL_I,   V4L2_STD_PAL_M,   V4L2_STD_PAL_N,    V4L2_STD_PAL_Nc,  V4L2_STD_SECAM_B,
            V4L2_STD_SECAM_D, V4L2_STD_SECAM_G, V4L2_STD_SECAM_H,  V4L2_STD_SECAM_K, V4L2_STD_SECAM_K1,
            V4L2_STD_SECAM_L, V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_443};
        for (int position = 0; position < FrameGrabber::VideoStandardCount; ++position)
            QCOMPARE(FrameGrabber::VideoStandardId(position), expected[position]);
        QCOMPARE(FrameGrabber::VideoStandardId(-1), uint64_t(0));
        QCOMPARE(FrameGrabber::VideoStandardId(18), uint64_t(0));
    }

    // The standard of a running device: set (the device keeps delivering afterwards) when its
    // input offers it, refused otherwise.
    void videoStandard()
    {
        const std::string path = DirectShow::PlugTestPattern(CaptureCard());
        FrameGrabber grabber;
        QVERIFY(!grabber.SetVideoStandard(0, 0));   // nothing set up
        QVERIFY(grabber.SetupDevice(0, FrameGrabber::Tuner));
        QCOMPARE(CurrentStandard(path), v4l2_std_id(V4L2_STD_PAL_B));
        QVERIFY(grabber.SetVideoStandard(0, 0));   // NTSC M
        QCOMPARE(CurrentStandard(path), v4l2_std_id(V4L2_STD_NTSC_M));
        QVERIFY(grabber.IsDeviceSetup(0));
        QCOMPARE(grabber.GetWidth(0), 640);
        QCOMPARE(CurrentInput(path), 2);   // still on the tuner
        const uint64_t before = grabber.GetFrameCount(0);
        QTRY_VERIFY_WITH_TIMEOUT(grabber.GetFrameCount(0) > before + 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(grabber.GetPixels(0, true, true) != nullptr, 30000);

        QVERIFY(grabber.SetVideoStandard(0, 13));   // SECAM K
        QCOMPARE(CurrentStandard(path), v4l2_std_id(V4L2_STD_SECAM_K));
        QVERIFY(!grabber.SetVideoStandard(0, 15));   // SECAM L: not on this tuner
        QVERIFY(!grabber.SetVideoStandard(0, 18));
        QVERIFY(!grabber.SetVideoStandard(0, -1));
        QCOMPARE(CurrentStandard(path), v4l2_std_id(V4L2_STD_SECAM_K));
        QVERIFY(grabber.IsDeviceSetup(0));

        // The composite input has no standards to choose.
        grabber.StopDevice(0);
        QVERIFY(grabber.SetupDevice(0, FrameGrabber::Composite));
        QVERIFY(!grabber.SetVideoStandard(0, 0));
        QVERIFY(grabber.IsDeviceSetup(0));
    }

    // Polling: chosen before the first set-up only; GetPixels then takes the buffered frame at once.
    void pollingPath()
    {
        DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
        FrameGrabber grabber;
        QVERIFY(grabber.UsesCallback());
        grabber.SetUseCallback(false);
        QVERIFY(!grabber.UsesCallback());
        grabber.SetUseCallback(true);   // the choice is made once
        QVERIFY(!grabber.UsesCallback());
        QVERIFY(grabber.SetupDevice(0));
        QTRY_VERIFY_WITH_TIMEOUT(grabber.GetFrameCount(0) > 0, 30000);
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, true, true, 5000)) != nullptr, 30000);
        QVERIFY(Near(pixels + 3 * 10, 255, 255, 255, Tolerance) ||
                Near(pixels + 3 * (300 * 640 + 10), 255, 255, 255, Tolerance));

        FrameGrabber locked;
        QVERIFY(locked.SetupDevice(1) == false);   // one device only, but the attempt locks the choice
        locked.SetUseCallback(false);
        QVERIFY(locked.UsesCallback());
    }

    // A device that goes away and comes back under the same path streams again by itself.
    void autoReconnect()
    {
        DirectShow::TestPatternSpec spec;
        spec.path = "/dev/v4l/by-id/voren-reconnect";
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        grabber.SetAutoReconnect(0, true, 20);
        QVERIFY(grabber.SetupDevice(0));
        QTRY_VERIFY_WITH_TIMEOUT(grabber.GetFrameCount(0) > 0, 30000);
        DirectShow::UnplugTestPattern(spec.path);
        const uint64_t before = grabber.GetFrameCount(0);
        DirectShow::PlugTestPattern(spec);
        QTRY_VERIFY_WITH_TIMEOUT(grabber.GetFrameCount(0) > before + 5, 30000);
        QVERIFY(grabber.IsDeviceSetup(0));
    }

    // The settings window lists the device's controls and changes them on the device.
    void settingsWindow()
    {
        FrameGrabber grabber;
        QCOMPARE(grabber.CreateSettingsWindow(0), nullptr);   // nothing set up
        QVERIFY(!grabber.ShowSettingsWindow(0));
        const std::string path = DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
        QVERIFY(grabber.SetupDevice(0));
        std::unique_ptr<QDialog> window(grabber.CreateSettingsWindow(0));
        QVERIFY(window);
        auto *brightness = window->findChild<QSlider *>("Brightness");
        QVERIFY(brightness);
        QCOMPARE(brightness->maximum(), 255);
        brightness->setValue(77);
        int error = 0;
        auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
        QVERIFY(node);
        v4l2_control control = {};
        control.id = V4L2_CID_BRIGHTNESS;
        QCOMPARE(node->GetControl(control), 0);
        QCOMPARE(control.value, 77);
    }

    // The menus of the device are choices listing the items it has; choosing one sets the control.
    void settingsWindowMenus_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<uint>("id");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("expected");
        QTest::newRow("power line frequency")
            << "Power Line Frequency" << uint(V4L2_CID_POWER_LINE_FREQUENCY)
            << QStringList{"Disabled", "50 Hz", "60 Hz"} << "50 Hz" << 2 << 2;
        QTest::newRow("exposure mode: skipped items left out")
            << "Auto Exposure" << uint(V4L2_CID_EXPOSURE_AUTO) << QStringList{"Manual Mode", "Aperture Priority Mode"}
            << "Aperture Priority Mode" << 0 << int(V4L2_EXPOSURE_MANUAL);
        QTest::newRow("integer menu") << "Auto Exposure, Bias" << uint(V4L2_CID_AUTO_EXPOSURE_BIAS)
                                      << QStringList{"-2000", "-1000", "0", "1000", "2000"} << "0" << 4 << 4;
    }
    void settingsWindowMenus()
    {
        QFETCH(QString, label);
        QFETCH(uint, id);
        QFETCH(QStringList, items);
        QFETCH(QString, current);
        QFETCH(int, choice);
        QFETCH(int, expected);
        const std::string path = DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        std::unique_ptr<QDialog> window(grabber.CreateSettingsWindow(0));
        QVERIFY(window);
        auto *menu = window->findChild<QComboBox *>(label);
        QVERIFY(menu);
        QStringList listed;
        for (int i = 0; i < menu->count(); ++i)
            listed << menu->itemText(i);
        QCOMPARE(listed, items);
        QCOMPARE(menu->currentText(), current);
        window->move(20, 20);
        window->show();
        QVERIFY(testsupport::WaitForExposed(window.get()));
        // Chosen from the open list, as a user does.
        menu->showPopup();
        QAbstractItemView *list = menu->view();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(list->model()->index(choice, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(menu->currentIndex(), choice);
        int error = 0;
        auto node = DirectShow::CurrentVideoBackend()->OpenNode(path, error);
        QVERIFY(node);
        v4l2_control control = {};
        control.id = id;
        QCOMPARE(node->GetControl(control), 0);
        QCOMPARE(control.value, expected);
    }

    // The name handed out stays readable when the slot is stopped and its record replaced.
    void deviceNameOutlivesItsSlot()
    {
        DirectShow::TestPatternSpec spec;
        spec.name = "Long Lived Name";
        DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        const char *name = grabber.GetDeviceName(0);
        grabber.StopDevice(0);
        QCOMPARE(QByteArray(name), QByteArray("Long Lived Name"));
        QCOMPARE(grabber.GetDeviceName(0), name);
    }

    // A camera that goes away ends the capture thread: the slot no longer counts as set up, and a
    // painter asking for pixels is not held for the wait it names (the last picture stays).
    void stalledCameraIsNotReady()
    {
        DirectShow::TestPatternSpec spec;
        const std::string path = DirectShow::PlugTestPattern(spec);
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, true, true)) != nullptr, 30000);
        DirectShow::UnplugTestPattern(path);
        QTRY_VERIFY_WITH_TIMEOUT(!grabber.IsDeviceSetup(0), 30000);
        QElapsedTimer held;
        held.start();
        QCOMPARE(grabber.GetPixels(0, true, true, 20000), pixels);
        QVERIFY2(held.elapsed() < 10000, qPrintable(QString::number(held.elapsed())));
    }

    void closestSizeAndYuyvRecorded()
    {
        auto white = YuyvFrame(320, 240, 235, 128, 128);
        auto shortChunk = std::vector<uint8_t>(1000, 0);   // dropped: not a whole frame
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(
            std::vector<fakev4l2::Device>{RecordedDevice("/dev/video-yuyv", V4L2_PIX_FMT_YUYV, {shortChunk, white})}));
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        QCOMPARE(grabber.GetWidth(0), 320);   // 320 x 240 is nearer 640 x 480 than 1280 x 720
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, false, false)) != nullptr, 10000);
        for (int i = 0; i < 320 * 240; i += 997)
            QVERIFY(Near(pixels + 3 * i, 255, 255, 255, 4));
    }

    void wrongSizedFramesNeverShow()
    {
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{
            RecordedDevice("/dev/video-broken", V4L2_PIX_FMT_YUYV, {std::vector<uint8_t>(320 * 240 * 2 - 1, 0x80)})}));
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(grabber.GetPixels(0, true, false), nullptr);
        QVERIFY(waited.elapsed() >= 20 * 50 - 50);   // each call waited for a frame, then gave up
    }

    void mjpegRecorded()
    {
        QImage red(320, 240, QImage::Format_RGB888);
        red.fill(QColor(220, 20, 20));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(red.save(&buffer, "JPEG", 95));
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{RecordedDevice(
            "/dev/video-mjpeg", V4L2_PIX_FMT_MJPEG, {std::vector<uint8_t>(jpeg.begin(), jpeg.end())})}));
        FrameGrabber grabber;
        QVERIFY(grabber.SetupDevice(0));
        unsigned char *pixels = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pixels = grabber.GetPixels(0, false, false)) != nullptr, 10000);
        // Kept as a capture graph delivers it: blue, green, red.
        QVERIFY(Near(pixels + 3 * (120 * 320 + 160), 20, 20, 220, Tolerance));
    }

    void painterShowsThePatternUpright()
    {
        DirectShow::TestPatternSpec spec;
        DirectShow::PlugTestPattern(spec);
        auto *painter = WidgetCameraPainter::ShowPreview();
        QCOMPARE(WidgetCameraPainter::ShowPreview(), painter);   // one window, raised again
        painter->move(20, 20);
        QVERIFY(testsupport::WaitForExposed(painter));
        // Bars on top (white first, then yellow...), the frame counter strip along the bottom.
        const QImage shot = testsupport::screenshotWhen("camera-painter", [painter](const QImage &image) {
            const QPoint origin = painter->mapToGlobal(QPoint(0, 0));
            int r, g, b;
            DirectShow::TestPatternBarColour(120, 640, r, g, b);
            const QColor top = image.pixelColor(origin + QPoint(120, 4));
            const QColor white = image.pixelColor(origin + QPoint(10, 4));
            return qAbs(top.red() - r) < 30 && qAbs(top.green() - g) < 30 && qAbs(top.blue() - b) < 30 &&
                   white.red() > 220 && white.green() > 220 && white.blue() > 220;
        });
        QVERIFY(!shot.isNull());
        const QPoint origin = painter->mapToGlobal(QPoint(0, 0));
        int r, g, b;
        DirectShow::TestPatternBarColour(120, 640, r, g, b);
        QVERIFY(qAbs(shot.pixelColor(origin + QPoint(120, 4)).green() - g) < 30);
        // The counter strip: along the bottom only, not along the top.
        bool strip = false;
        for (int x = 0; x < 640; x += 8) {
            const QColor c = shot.pixelColor(origin + QPoint(x, 478));
            int br, bg, bb;
            DirectShow::TestPatternBarColour(x, 640, br, bg, bb);
            strip = strip || qAbs(c.red() - br) + qAbs(c.green() - bg) + qAbs(c.blue() - bb) > 120;
        }
        QVERIFY(strip);
        const QPointer<WidgetCameraPainter> closed(painter);
        painter->close();
        QTRY_VERIFY(closed.isNull());   // deleted on close: the camera is let go
    }

    void painterWithoutCameraStaysResponsive()
    {
        DirectShow::SetVideoBackend(std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{}));
        WidgetCameraPainter painter;
        painter.move(20, 20);
        painter.show();
        QVERIFY(testsupport::WaitForExposed(&painter));
        QVERIFY(painter.CurrentFrame().isNull());
        // The GUI thread keeps turning: a timer of ours fires while the painter repaints.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(10);
        QTRY_VERIFY(ticks >= 10);
        const QImage shot = testsupport::screenshotWhen("camera-painter-no-camera", [&painter](const QImage &image) {
            return image.pixelColor(painter.mapToGlobal(QPoint(320, 240))) == QColor(0xE9, 0xE9, 0xE9);
        });
        QCOMPARE(shot.pixelColor(painter.mapToGlobal(QPoint(320, 240))), QColor(0xE9, 0xE9, 0xE9));
    }

    // The camera check over the painter: its picture comes from the painter's own grabber, the
    // answers move on, the list opens nothing, and leaving the page stops device 0.
    void cameraPageWithoutLibobs()
    {
        DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
        WidgetCameraDetectionOut page;
        page.SetIndex(4);
        const CameraCheckForm &form = page.Form();
        QCOMPARE(page.Painter()->parentWidget(), form.widgetDisplay);
        QCOMPARE(page.IconPath(), QString(":/detection/images/detection/Camera.png"));
        QCOMPARE(page.ButtonText(), QString("CameraDetect"));
        page.show();
        QVERIFY(page.Painter()->Grabber()->IsDeviceSetup(0));
        QTRY_VERIFY_WITH_TIMEOUT(!page.Painter()->CurrentFrame().isNull(), 30000);

        page.Start(false);
        QVERIFY(form.pushButtonVisibleYes->isHidden());
        QVERIFY(form.pushButtonVisibleNo->isHidden());
        page.Start(true);
        QVERIFY(!form.pushButtonVisibleYes->isHidden());
        QVERIFY(!form.pushButtonVisibleNo->isHidden());
        QCOMPARE(form.comboBoxCameraList->count(), 0);   // it lists no cameras of its own

        QSignalSpy next(&page, &PageInterface::next);
        form.pushButtonVisibleYes->click();
        QCOMPARE(page.Answer(), 1);
        QVERIFY(page.ReportHtml().contains(":/detection/images/detection/normal.png"));
        form.pushButtonVisibleNo->click();
        QCOMPARE(page.Answer(), 0);
        QVERIFY(page.ReportHtml().contains("not detect the device"));
        QCOMPARE(next.size(), 2);
        QCOMPARE(next.at(0).at(0).toInt(), 4);

        form.comboBoxCameraList->addItems({"first", "second"});
        form.comboBoxCameraList->setCurrentIndex(1);
        QCOMPARE(page.OpenIndex(), 1);
        QVERIFY(!page.Painter()->Grabber()->IsDeviceSetup(1));   // choosing opened nothing

        page.Stop(true);
        QVERIFY(!page.Painter()->Grabber()->IsDeviceSetup(0));
    }
};

QTEST_MAIN(TestFrameGrabber)
#include "tst_framegrabber.moc"
