#pragma once
// libobs for tests: started on the X display of the test (xcb), with a canvas, audio and the
// modules the program stages in the build tree.

#include <shell/obsapp.h>
#include <testsupport.h>
#include <windowwait.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <functional>

#include <obs.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace mediatest {

// obs_startup, audio and video reset. False with the reason in error.
bool Start(uint32_t width = 1280, uint32_t height = 720, uint32_t fps = 30, QString *error = nullptr);
// Loads the staged modules (standard ones and ours) from the build tree.
void LoadStagedModules();
void Stop();

QString PluginDir();

// One frame of the program output (channel 0) converted to RGB, read through a raw video callback.
struct Rgb {
    int r = 0, g = 0, b = 0;
};
// Waits until the output pixel at (x, y) of a frame rendered after the call is near (r, g, b);
// `seen` holds the last colour read ({-1, -1, -1} when no frame came).
bool WaitForOutputPixel(int x, int y, int r, int g, int b, Rgb &seen, int timeoutMs = 20000);
// The same for any colour the test accepts.
bool WaitForOutputPixelMatching(int x, int y, const std::function<bool(const Rgb &)> &accept, Rgb &seen,
                                int timeoutMs = 20000);
bool Near(const Rgb &a, int r, int g, int b, int tolerance = 24);
// The whole next frame of the program output as RGB; false when none came within timeoutMs. A frame
// in flight may predate the caller's last change: wait on a condition over repeated reads (QTRY_*).
bool OutputFrame(QImage &image, int timeoutMs = 5000);

// A colour source (image-source module) of the size and ARGB colour; a new reference.
OBSSource ColorSource(const char *name, uint32_t argb, uint32_t width, uint32_t height);

} // namespace mediatest

class OBSBasic;
class QWidget;

namespace mediatest {

// Writes "ze-vovizi/basic/service.json" of the current profile.
bool WriteServiceJson(const QByteArray &json);

// nginx with the RTMP module on a free loopback port, recording what it receives into
// folder()/record/<key>.flv. Stopped on destruction.
class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    bool start(QString *error = nullptr);   // again after stop(): on the same port
    void stop();
    quint16 port() const { return m_port; }
    QString folder() const;
    QString url() const;   // rtmp://127.0.0.1:<port>/live
private:
    struct Private;
    std::unique_ptr<Private> d;
    quint16 m_port = 0;
};

// Counts the "rtmpClosed" reports of a pull source (the student video) and keeps the last code.
// Hooked to a source's signal handler with Handle and this as data; unhook before it goes.
struct RtmpClosedLog {
    std::atomic<int> count{0};
    std::atomic<int> last{0};
    static void Handle(void *data, calldata_t *cd)
    {
        auto *log = static_cast<RtmpClosedLog *>(data);
        log->last = int(calldata_int(cd, "code"));
        ++log->count;
    }
};

// ffmpeg publishing a picture (an lavfi source, colour bars by default) with a 440 Hz tone to an
// RTMP address, until destroyed; null when it did not start.
std::unique_ptr<testsupport::Daemon> PublishPattern(const QString &url,
                                                   const QString &picture = QStringLiteral("smptebars=size=640x360:rate=30"));

// Answers the next modal window of type T (a dialog the code under test runs) by calling answer on
// it. Polls from a timer, so it also runs inside the dialog's own event loop; it waits until the
// window is exposed (the tests' one window wait, which logs a window that does not get there),
// since a dialog closed while exec() is still showing it leaves exec() waiting.
template <typename T> void AnswerNextModal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, answer] {
        QPointer<T> dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        testsupport::WaitForExposed(dialog.data());
        if (dialog)
            answer(dialog);   // also when the wait failed: unanswered, exec() would never end
    });
    timer->start();
}

// The streams ffprobe finds in a file: "video h264 1280x720 25/1", "audio aac 44100 2".
QStringList ProbeStreams(const QString &path);
// One decoded frame of a video file at the time, cut to the area, as RGB bytes (ffmpeg); empty
// when ffmpeg gave nothing.
QByteArray VideoFrameArea(const QString &file, double seconds, const QRect &area);
// The last picture of a video file (ffmpeg); null when there is none, with ffmpeg's reason in
// *error. Each picture of the last half second is decoded once, never repeated to fill the time
// between two: a recording whose renderer fell behind for minutes costs what any other does.
QImage LastPicture(const QString &file, QString *error = nullptr);

// The mean volume ffmpeg's volumedetect finds in an input given as ffmpeg input options ({"-i",
// file}, or a PulseAudio device for a time), in dB; -1000 for digital silence, 1 on failure.
double MeanVolume(const QStringList &input, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

} // namespace mediatest

// A test main for engine tests: a private XDG profile, the application object with its
// environment, and libobs started the way the client starts it (OBSApp::StartEngine).
#define VOREN_ENGINE_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testsupport::TempProfile profile;                                                          \
        profile.applyToThisProcess();                                                              \
        OBSApp app(argc, argv);                                                                    \
        try {                                                                                      \
            app.InitEnvironment();                                                                 \
            app.StartEngine(QString(), QString());                                                 \
        } catch (const char *text) {                                                               \
            fprintf(stderr, "engine start failed: %s\n", text);                                    \
            return 1;                                                                              \
        }                                                                                          \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
