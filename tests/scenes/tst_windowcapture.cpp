// The "window_capture" source under Xvfb when its window goes away during the capture: the X
// errors that follow are read back (noted once in the log), the picture empties, and the same
// source goes on to capture the next window.
#include <mediatest.h>
#include <obslogcatcher.h>

#include <QtTest>

#include <X11/Xlib.h>   // after Qt: Xlib defines names Qt uses

namespace {

struct XWindow {
    Display *display = nullptr;
    Window id = 0;
    XWindow(Display *d, int width, int height, unsigned long colour) : display(d)
    {
        id = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, unsigned(width), unsigned(height), 0, 0, colour);
        XMapWindow(d, id);
        XSync(d, False);
    }
    void destroy()
    {
        if (id)
            XDestroyWindow(display, id);
        XSync(display, False);
        id = 0;
    }
    ~XWindow() { destroy(); }
    QString text() const { return QString("0x%1").arg(id, 0, 16); }
};

void CaptureWindow(obs_source_t *source, const QString &window)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "window", window.toUtf8().constData());
    obs_source_update(source, settings);
}

bool FramesPass(uint32_t count)
{
    const uint32_t start = obs_get_total_frames();
    return QTest::qWaitFor([&] { return obs_get_total_frames() >= start + count; }, 20000);
}

} // namespace

class TestWindowCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
    }
    void cleanupTestCase() { mediatest::Stop(); }

    void windowGoneDuringCapture()
    {
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        testsupport::ObsLogCatcher log;
        {
            XWindow first(display, 200, 100, 0x00c000);
            XWindow next(display, 160, 90, 0x0000e0);
            const QString firstId = first.text();
            OBSSourceAutoRelease source = obs_source_create("window_capture", "gone window", nullptr, nullptr);
            QVERIFY(source);
            obs_source_inc_showing(source);
            obs_set_output_source(0, source);
            CaptureWindow(source, firstId);
            QTRY_COMPARE(obs_source_get_width(source), 200u);
            mediatest::Rgb pixel;
            QVERIFY2(mediatest::WaitForOutputPixel(5, 5, 0, 192, 0, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));

            first.destroy();   // while the source captures it, frame after frame
            QTRY_COMPARE(obs_source_get_width(source), 0u);
            QVERIFY(FramesPass(60));
            // every frame meets the missing window; it is noted once, not once per frame
            QCOMPARE(log.matching(QString("window %1 is gone").arg(firstId)).size(), 1);

            CaptureWindow(source, next.text());
            QTRY_COMPARE(obs_source_get_width(source), 160u);
            QVERIFY2(mediatest::WaitForOutputPixel(5, 5, 0, 0, 224, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));
            QVERIFY(FramesPass(10));
            // letting go of the gone window is no news; nothing else went wrong
            QCOMPARE(log.matching(QString("window %1 is gone").arg(firstId)).size(), 1);
            QVERIFY2(log.matching("window_capture: X error").isEmpty(), qPrintable(log.matching("X error").join('\n')));

            obs_set_output_source(0, nullptr);
            obs_source_dec_showing(source);
        }
        XCloseDisplay(display);
    }
};

QTEST_MAIN(TestWindowCapture)
#include "tst_windowcapture.moc"
