// The detection pages' arithmetic and the frame grabber's pixel work: rounding, levels, channel
// layouts, the four copy modes, the closest frame size, YUYV conversion and one converter kept
// across frames.
#include <detection/detectiontools.h>
#include <detection/frameconverter.h>
#include <detection/framegrabber.h>

#include <QDir>
#include <QtTest>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

using Sizes = std::vector<std::pair<int, int>>;

// Qt Test runs the private slots in order and pairs them by name: a slot with a _data twin runs
// once for each row the twin adds, fetching the columns by the names given there, while
// dataFilesBesideTheProgram and converterKeptAcrossFrames run once. A failing QCOMPARE or QVERIFY
// returns from its slot at once, so anything a slot changes for the whole process must be put back
// before its first check.
class TestDetectionTools : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundToDecimals_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<float>("expected");
        QTest::newRow("2.35 up") << 2.35f << 1 << 2.4f;
        QTest::newRow("2.345 down") << 2.345f << 1 << 2.3f;
        QTest::newRow("0.05 up") << 0.05f << 1 << 0.1f;
        // With an expected value of zero the fuzzy float comparison has no slack left, so the
        // result must be exactly zero.
        QTest::newRow("0.04 to zero") << 0.04f << 1 << 0.0f;
        // Together with the 3.48 row this pins the turning point just below a half: a remainder of
        // 0.49 already goes up and 0.48 still goes down. Plain rounding to the nearest whole would
        // give 3 here.
        QTest::newRow("3.49 whole up") << 3.49f << 0 << 4.0f;
        QTest::newRow("3.48 whole down") << 3.48f << 0 << 3.0f;
        QTest::newRow("8 GiB") << 8.0f << 1 << 8.0f;
    }
    void roundToDecimals()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(float, expected);
        QCOMPARE(RoundToDecimals(value, decimals), expected);
    }

    void computeLevel_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("expected");
        QTest::newRow("silence") << std::vector<float>{0, 0, 0, 0} << 2 << 2 << 0;
        // The samples are interleaved, so channel 0 holds 0.1 and -0.5. The level is the largest
        // absolute value as a percentage: 0.5 gives 50, and a peak search that ignored the sign
        // would give 10.
        QTest::newRow("half scale") << std::vector<float>{0.1f, 0, -0.5f, 0} << 2 << 2 << 50;
        QTest::newRow("full scale") << std::vector<float>{1.0f, 0} << 1 << 2 << 100;
        QTest::newRow("second channel never counts") << std::vector<float>{0.1f, 1.0f, 0.1f, 1.0f} << 2 << 2 << 10;
        // The one sample is at full scale, so a result of 0 shows that the frame count, not the
        // data, decides whether anything is read.
        QTest::newRow("no frames") << std::vector<float>{1.0f} << 0 << 2 << 0;
        // Mono steps by one: the last sample is read, nothing past it.
        QTest::newRow("mono") << std::vector<float>{0.0f, 0.0f, 0.75f} << 3 << 1 << 75;
        // With six channels the step is six samples: only indexes 0 and 6 count, 0.2 and 0.3,
        // which gives 30. Reading any other index would give 100.
        QTest::newRow("six channels") << std::vector<float>{0.2f, 1, 1, 1, 1, 1, 0.3f, 1, 1, 1, 1, 1} << 2 << 6 << 30;
    }
    void computeLevel()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(int, frames);
        QFETCH(int, channels);
        QFETCH(int, expected);
        QCOMPARE(ComputeLevel(samples.data(), frames, channels), expected);
    }

    void channelLayout_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<quint64>("layout");
        QTest::newRow("stereo") << quint64(0x3) << quint64(0x3);
        QTest::newRow("mono") << quint64(0x4) << quint64(0x4);
        QTest::newRow("quad") << quint64(0x33) << quint64(0x33);
        QTest::newRow("4.0") << quint64(0x107) << quint64(0x107);
        // The two bits 0x30 are replaced by 0x600 and the low four stay: 0x3F becomes 0x0F + 0x600
        // = 0x60F.
        QTest::newRow("5.1 back to side") << quint64(0x3F) << quint64(0x60F);
        // Here the bits 0xC0 give way to 0x600 while 0x30 stays, so 0xFF becomes 0x3F + 0x600 =
        // 0x63F. The replacement therefore depends on the whole mask, not on single bits.
        QTest::newRow("7.1 wide") << quint64(0xFF) << quint64(0x63F);
        QTest::newRow("unknown is stereo") << quint64(0x7) << quint64(0x3);
    }
    void channelLayout()
    {
        QFETCH(quint64, mask);
        QFETCH(quint64, layout);
        QCOMPARE(quint64(ChannelLayoutFromMask(mask)), layout);
    }

    void dataFilesBesideTheProgram()
    {
        // The working folder must not choose which file the decoder or the image loader reads.
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::tempPath());
        const QString path = DetectionDataFile(QStringLiteral("test.mp3"));
        // Restored before the first check, because a failing check leaves the slot and the later
        // tests would run in the temporary folder.
        QDir::setCurrent(before);
        QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/data/ze-vovizi/resource/test.mp3"));
        // Needs the data folder deployed next to the test program; a correct path alone is not
        // enough to pass.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(QFile::exists(DetectionDataFile(QStringLiteral("no_camera.png"))));
    }

    void processPixels_data()
    {
        // 2 x 2 pixels: row 0 = A B, row 1 = C D, each pixel three distinct bytes.
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a("\x01\x02\x03", 3), b("\x04\x05\x06", 3), c("\x07\x08\x09", 3), d("\x0a\x0b\x0c", 3);
        // Starting from an empty QByteArray makes each + append a byte; p[2] + p[1] on their own
        // would be added as integers. Pixel 01 02 03 becomes 03 02 01.
        auto swapped = [](const QByteArray &p) { return QByteArray() + p[2] + p[1] + p[0]; };
        QTest::newRow("copy") << false << false << a + b + c + d;
        // A flip exchanges whole rows and keeps the pixel order inside each: A B / C D becomes C D
        // / A B, not D C / B A.
        QTest::newRow("flip") << false << true << c + d + a + b;
        QTest::newRow("swap") << true << false << swapped(a) + swapped(b) + swapped(c) + swapped(d);
        QTest::newRow("swap and flip") << true << true << swapped(c) + swapped(d) + swapped(a) + swapped(b);
    }
    void processPixels()
    {
        QFETCH(bool, swap);
        QFETCH(bool, flip);
        QFETCH(QByteArray, expected);
        const QByteArray source("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
        QByteArray out(12, '\0');
        FrameGrabber::ProcessPixels(reinterpret_cast<const uchar *>(source.constData()), reinterpret_cast<uchar *>(out.data()),
                                    2, 2, swap, flip);
        QCOMPARE(out, expected);
    }

    void closestSize_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact wins") << std::vector<std::pair<int, int>>{{320, 240}, {640, 480}, {1280, 720}} << 640 << 480 << true;
        // Distance is the width difference plus the height difference from 640 x 480: 1280x720 is
        // 640 + 240 = 880 away, 320x240 only 320 + 240 = 560.
        QTest::newRow("smaller sum of distances") << std::vector<std::pair<int, int>>{{1280, 720}, {320, 240}} << 320 << 240 << true;
        // Both are 40 away, so the order of the list decides and a later equal size must not
        // replace the earlier one.
        QTest::newRow("first of equals") << std::vector<std::pair<int, int>>{{600, 480}, {680, 480}} << 600 << 480 << true;
        QTest::newRow("none") << std::vector<std::pair<int, int>>{} << -1 << -1 << false;
    }
    void closestSize()
    {
        // The alias is needed here: the comma inside std::pair<int, int> would split the macro's
        // arguments.
        QFETCH(Sizes, sizes);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, found);
        // The start value -1 is what the "none" row expects back, so it proves that a failed
        // search leaves both outputs untouched.
        int w = -1, h = -1;
        QCOMPARE(FrameGrabber::ClosestSize(sizes, 640, 480, w, h), found);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }

    void yuyvToRgb_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::newRow("white") << 235 << 128 << 128 << 255 << 255 << 255;
        QTest::newRow("black") << 16 << 128 << 128 << 0 << 0 << 0;
        // These rows fit BT.601 in limited range. For red, 1.164 * (81 - 16) + 1.596 * (240 - 128)
        // is about 254, and green comes out slightly below zero, so results must be clamped and
        // not wrap round.
        QTest::newRow("red") << 81 << 90 << 240 << 255 << 0 << 0;
        QTest::newRow("green") << 145 << 54 << 34 << 0 << 255 << 0;
        QTest::newRow("blue") << 41 << 240 << 110 << 0 << 0 << 255;
    }
    void yuyvToRgb()
    {
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        // 4 x 2 pixels with padded rows (12 bytes of 8 used), all the same colour.
        const int width = 4, height = 2, stride = 12;
        // The filler 0xEE stays in the last 4 bytes of each row. A converter that took rows as 8
        // bytes apart would read it as pixels of the second row and miss the expected colour.
        std::vector<uchar> yuyv(size_t(stride) * height, 0xEE);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; x += 2) {
                // Four bytes carry two pixels, hence x steps by 2 and the offset is x * 2: row 1,
                // x = 2 starts at byte 12 + 4 = 16. Both pixels have their own luma and share one
                // U and one V.
                uchar *p = yuyv.data() + row * stride + x * 2;
                p[0] = uchar(y), p[1] = uchar(u), p[2] = uchar(y), p[3] = uchar(v);
            }
        std::vector<uchar> rgb(size_t(width) * height * 3, 0);
        FrameGrabber::YuyvToRgb(yuyv.data(), stride, width, height, rgb.data());
        for (int i = 0; i < width * height; ++i) {
            // The tolerance of 3 leaves room for integer arithmetic. The output has no row
            // padding, and red comes first in each pixel.
            QVERIFY2(qAbs(rgb[3 * i] - r) <= 3 && qAbs(rgb[3 * i + 1] - g) <= 3 && qAbs(rgb[3 * i + 2] - b) <= 3,
                     qPrintable(QString("pixel %1: %2 %3 %4").arg(i).arg(rgb[3 * i]).arg(rgb[3 * i + 1]).arg(rgb[3 * i + 2])));
        }
    }

    // One converter over frames that change range and size, as it keeps its scaling context: each
    // frame comes out in its own range (JPEG's full range keeps grey levels, the limited range
    // stretches 16..235 to 0..255), never in the one of the frame before.
    void converterKeptAcrossFrames()
    {
        struct Frame {
            AVPixelFormat format;
            int width, height, luma, expected;
        };
        // Neighbouring entries change the range, the size or both, so a context reused wrongly
        // shows up. Luma 235 must give 235 in full range, then (235 - 16) * 255 / 219 = 255 in
        // limited range at the same size.
        const Frame frames[] = {
            {AV_PIX_FMT_YUVJ420P, 16, 2, 235, 235}, {AV_PIX_FMT_YUV420P, 16, 2, 235, 255},
            {AV_PIX_FMT_YUVJ420P, 16, 2, 16, 16},   {AV_PIX_FMT_YUVJ420P, 32, 4, 16, 16},
            {AV_PIX_FMT_YUV420P, 32, 4, 16, 0},     {AV_PIX_FMT_YUV420P, 16, 2, 235, 255},
        };
        // Widths in whole groups of 16 pixels: swscale's vector code writes planar YUV's rows so.
        FrameConverter converter;
        for (const Frame &frame : frames) {
            const int chromaWidth = frame.width / 2, chromaHeight = frame.height / 2;
            std::vector<uint8_t> luma(size_t(frame.width) * size_t(frame.height), uint8_t(frame.luma));
            // Chroma is halved in both directions, 8 x 1 for a 16 x 2 frame. The value 128 is
            // neutral, so red, green and blue all equal the grey, and one buffer can serve as both
            // the U and the V plane.
            std::vector<uint8_t> chroma(size_t(chromaWidth) * size_t(chromaHeight), 128);
            const uint8_t *const planes[4] = {luma.data(), chroma.data(), chroma.data(), nullptr};
            const int strides[4] = {frame.width, chromaWidth, chromaWidth, 0};
            // The filler 0x55 is 85, far from each expected grey, so a byte the converter leaves
            // unwritten fails the check below.
            std::vector<uint8_t> rgb(luma.size() * 3, 0x55);
            QVERIFY(converter.FromPlanes(frame.format, planes, strides, frame.width, frame.height, rgb.data()));
            for (size_t i = 0; i < rgb.size(); ++i)
                QVERIFY2(qAbs(int(rgb[i]) - frame.expected) <= 2,
                         qPrintable(QString("%1x%2 grey %3, format %4: byte %5 is %6, not %7")
                                        .arg(frame.width).arg(frame.height).arg(frame.luma).arg(int(frame.format))
                                        .arg(i).arg(rgb[i]).arg(frame.expected)));
        }
    }

    // Cameras give widths that are no whole number of swscale's 16-pixel groups (854x480, 1366x768,
    // a phone's 4-pixel test frame): the picture must land whole in a buffer of exactly width x
    // height x 3 bytes, and nothing be written past it (a sanitizer build sees any byte).
    void oddWidthsStayInTheirBuffer_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("planar 4x2") << int(AV_PIX_FMT_YUV420P) << 4 << 2;
        // 854 is 53 groups of 16 and 6 pixels over, so the end of each row falls inside a group;
        // the 4 and 6 pixel widths do not fill even one.
        QTest::newRow("planar 854x480") << int(AV_PIX_FMT_YUV420P) << 854 << 480;
        QTest::newRow("planar 1366x8") << int(AV_PIX_FMT_YUV420P) << 1366 << 8;
        QTest::newRow("full range 6x2") << int(AV_PIX_FMT_YUVJ420P) << 6 << 2;
        QTest::newRow("packed 10x4") << int(AV_PIX_FMT_YUYV422) << 10 << 4;
        QTest::newRow("4:2:2 planar 18x2") << int(AV_PIX_FMT_YUV422P) << 18 << 2;
    }

    void oddWidthsStayInTheirBuffer()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, height);
        const auto pixelFormat = AVPixelFormat(format);
        // A mid grey picture: luma 126 and neutral chroma in whatever layout the format has.
        const int bytes = av_image_get_buffer_size(pixelFormat, width, height, 1);
        // FFmpeg reports an error as a negative number, which the cast to size_t below would turn
        // into a huge allocation.
        QVERIFY(bytes > 0);
        std::vector<uint8_t> picture(size_t(bytes), 128);
        uint8_t *planes[4] = {};
        int strides[4] = {};
        // This only points planes and strides into picture and copies nothing, so picture must
        // outlive the conversion. Packed YUYV uses the first plane alone and leaves the others
        // null.
        QVERIFY(av_image_fill_arrays(planes, strides, picture.data(), pixelFormat, width, height, 1) >= 0);
        const uint8_t *const source[4] = {planes[0], planes[1], planes[2], planes[3]};
        // Its own allocation, so the sanitizer build reports a byte written past the end.
        auto rgb = std::make_unique<uint8_t[]>(size_t(width) * size_t(height) * 3);
        FrameConverter converter;
        QVERIFY(converter.FromPlanes(pixelFormat, source, strides, width, height, rgb.get()));
        // The first byte serves as the reference because the grey depends on the range: 128 stays
        // about 128 in full range and becomes (128 - 16) * 255 / 219, about 130, in limited range.
        const int expected = rgb[0];
        // The buffer starts out as zeros, so this bound rejects a conversion that wrote nothing,
        // which the uniformity check below would accept.
        QVERIFY2(expected > 100 && expected < 160, qPrintable(QString("grey came out as %1").arg(expected)));
        for (size_t i = 0; i < size_t(width) * size_t(height) * 3; ++i)
            QVERIFY2(qAbs(int(rgb[i]) - expected) <= 2, qPrintable(QString("byte %1 is %2, not %3").arg(i).arg(rgb[i]).arg(expected)));
    }
};


// Creates a QCoreApplication, which applicationDirPath needs, but no GUI application, so the tests
// run without a display.
QTEST_GUILESS_MAIN(TestDetectionTools)
#include "tst_detectiontools.moc"
