// The client program on a laptop's 1280 x 800 screen under a window manager, after a run on a
// 1920 x 1080 one: the main frame opens inside the screen with its own title-bar buttons
// (minimise, maximise, close: widgets of the frameless frame) in reach.
#include <testsupport.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QtTest>

#include <xinput.h>   // after Qt: X11's macros clash with Qt's names

#include <X11/Xatom.h>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

struct ServerWindow {
    Window id = 0;
    QRect geometry;   // on the root window
};

unsigned long cardinalProperty(Display *display, Window window, const char *name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success && data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}

// The largest viewable window the window manager manages for the process, as the X server places it.
ServerWindow largestWindowOf(qint64 pid)
{
    ServerWindow found;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return found;
    const Window root = DefaultRootWindow(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &left, &data) == Success && data) {
        const auto *windows = reinterpret_cast<const Window *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (cardinalProperty(display, windows[i], "_NET_WM_PID") != static_cast<unsigned long>(pid))
                continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, windows[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(display, windows[i], root, 0, 0, &x, &y, &child);
            const QRect geometry(x, y, attributes.width, attributes.height);
            if (geometry.width() * geometry.height() > found.geometry.width() * found.geometry.height())
                found = {windows[i], geometry};
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return found;
}

// Columns of the band that hold a title-bar button's line art (#b7daee, blended at its edges into
// the bar's #292929), gathered into one run a button.
QList<QPair<int, int>> buttonRuns(const QImage &screen, const QRect &band)
{
    QList<QPair<int, int>> runs;
    const QRect inside = band & screen.rect();
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool art = false;
        for (int y = inside.top(); y <= inside.bottom() && !art; ++y) {
            const QColor c = screen.pixelColor(x, y);
            art = c.blue() > 150 && c.blue() - c.red() > 30 && c.green() > 130;
        }
        if (!art)
            continue;
        if (!runs.isEmpty() && x - runs.last().second <= 4)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

} // namespace

class TestLaptopScreenClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frameStoredOnALargerScreenOpensInside()
    {
        Daemon openbox("openbox", {"--sm-disable"});
        QVERIFY(openbox.start());
        QTRY_VERIFY_WITH_TIMEOUT(WindowManagerRunning(), 10000);
        QImage screen = QImage(takeScreenshot("laptop_client_empty"));
        QCOMPARE(screen.size(), QSize(1280, 800));

        TempProfile profile;
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        // The frame's place as a run on a full-HD screen left it.
        QFile ini(profile.appConfigPath("global.ini"));
        QVERIFY(ini.open(QIODevice::ReadWrite | QIODevice::Append));
        QVERIFY(!ini.readAll().contains("[TQMainwindow]"));
        ini.write("\n[TQMainwindow]\ncx=1920\ncy=1080\nposx=0\nposy=0\nmaximized=0\n");
        ini.close();

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        QVERIFY2(waitFor([&] {
                     err += client.readAllStandardError();
                     return standin.requestsTo("course/student").size() >= 1;
                 }, 60000), err.constData());

        // The frame as the X server has it, once its place holds still.
        ServerWindow frame;
        QVERIFY(waitFor([&] {
            const ServerWindow first = largestWindowOf(client.processId());
            QTest::qWait(200);
            frame = largestWindowOf(client.processId());
            return frame.id && frame.id == first.id && frame.geometry == first.geometry
                && frame.geometry.width() >= 1000;
        }, 60000));
        const QRect root(0, 0, 1280, 800);
        QVERIFY2(root.contains(frame.geometry),
                 qPrintable(QString("frame at %1,%2 %3x%4").arg(frame.geometry.x()).arg(frame.geometry.y())
                                .arg(frame.geometry.width()).arg(frame.geometry.height())));

        // The title bar (#292929, 40 px) along the frame's top, its three buttons at its right end,
        // on the screen.
        const QRect band(frame.geometry.right() - 160, frame.geometry.top() + 1, 160, 38);
        QList<QPair<int, int>> runs;
        screen = screenshotWhen("laptop_client_frame", [&](const QImage &shot) {
            const QColor bar = shot.pixelColor(frame.geometry.left() + 200, frame.geometry.top() + 20);
            runs = buttonRuns(shot, band);
            return bar == QColor("#292929") && runs.size() >= 3;
        }, 60000);
        QVERIFY2(runs.size() >= 3, qPrintable(QString("%1 button(s) in the title bar's right end").arg(runs.size())));
        // The last three are minimise, maximise and close; the close cross lies in the frame's last 40 px.
        const QPair<int, int> close = runs.last();
        QVERIFY2(close.first >= frame.geometry.right() - 40 && close.second <= frame.geometry.right(),
                 qPrintable(QString("close drawn at x %1-%2").arg(close.first).arg(close.second)));
        for (int i = runs.size() - 3; i < runs.size(); ++i)
            QVERIFY(runs.at(i).second < root.width());

        client.kill();
        client.waitForFinished(10000);
    }
};

QTEST_MAIN(TestLaptopScreenClient)
#include "tst_laptopscreen_client.moc"
