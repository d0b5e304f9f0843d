// One run of the client benchmark (scripts/bench-client.sh), on the X display it is started on:
//   --run client: the real client program, launched from the portal into lesson 501 of the stand-in
//     server program with the screen-share mode stored, its class started with a click on "start
//     class" as a teacher starts it; the stand-in hands out --url as the class's ingest.
//   --run bare: bench-bare --source screen, libobs streaming the same screen and microphone from
//     stock parts to --url; --screen PICTURE (a screenshot of the client's run) is shown on the
//     screen first, so that the encoder is given the same picture.
// Either way the window opens when the stream has started (the lesson's "plan/StartPlay", which
// the client sends on its output's start signal; the bare program's setup lines, printed on its
// own) and lasts --seconds; the process's user + system time over it comes from /proc, as for any
// other process, and so does the X server's. Prints "bench: key=value" lines.
// --perf-seconds N: after the window, perf records the still streaming process for N seconds into
// --out/<name>.perf.data (not part of the figures).
// Usage: bench-client --run client|bare --url rtmp://127.0.0.1:PORT/live --out DIR --name NAME
//                     [--seconds 60] [--perf-seconds 0] [--screen PICTURE]
// Qt before X11, whose headers define names Qt uses.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "benchcommon.h"
#include "benchoptions.h"

#include <testsupport.h>
#include <xinput.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

struct Arguments {
    QString run;
    QString url;
    QString out;
    QString name;
    int seconds = 60;
    int perfSeconds = 0;
    QString screen;   // bare: a picture for the screen it shares
};

void Report(const char *key, const QString &value)
{
    std::printf("bench: %s=%s\n", key, qPrintable(value));
    std::fflush(stdout);
}

int Fail(const QString &why)
{
    std::fprintf(stderr, "bench-client: %s\n", qPrintable(why));
    return 1;
}

QString Seconds(double value) { return QString::number(value, 'f', 2); }

// The cores a process may run on, as taskset lists them.
QString Affinity(qint64 pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(pid_t(pid), sizeof(set), &set) != 0)
        return QStringLiteral("?");
    QStringList cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores << QString::number(core);
    return cores.join(',');
}

// The X server of this display (xvfb-run's Xvfb): 0 when none is found.
qint64 XServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = file.readAll().split('\0');
        if (!args.isEmpty() && args.first().endsWith("Xvfb") && args.contains(display.toUtf8()))
            return pid;
    }
    return 0;
}

// CPU seconds of a process's threads by kind: "main" for the main thread, "unnamed" for the threads
// that kept the process's name (x264's among them), the others by name without a trailing number.
QMap<QString, double> ThreadCpuSeconds(qint64 pid)
{
    QMap<QString, double> kinds;
    std::string processName;
    bench::StatCpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid).toStdString(), &processName);
    static const QRegularExpression number(QStringLiteral("-\\d+$"));
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::string name;
        const double seconds = bench::StatCpuSeconds((tasks + "/" + tid + "/stat").toStdString(), &name);
        if (seconds < 0)
            continue;   // ended meanwhile
        QString kind = QString::fromStdString(name).remove(number);
        if (tid.toLongLong() == pid)
            kind = QStringLiteral("main");
        else if (name == processName)
            kind = QStringLiteral("unnamed");
        kinds[kind] += seconds;
    }
    return kinds;
}

// CPU seconds of the measured process and of the X server at the window's two ends.
struct Window {
    qint64 pid = 0;
    qint64 xServer = 0;
    double processStart = 0, processEnd = 0;
    double xStart = 0, xEnd = 0;
    QMap<QString, double> threadsStart, threadsEnd;
    QElapsedTimer wall;
    double wallSeconds = 0;

    void open(qint64 measured)
    {
        pid = measured;
        xServer = XServerPid();
        processStart = bench::ProcessCpuSeconds(pid);
        threadsStart = ThreadCpuSeconds(pid);
        xStart = xServer ? bench::ProcessCpuSeconds(xServer) : -1;
        wall.start();
    }
    // Waits out the window with the event loop running; false when the process ended in it.
    bool close(int seconds)
    {
        const bool ended = waitFor([&] { return bench::ProcessCpuSeconds(pid) < 0; }, seconds * 1000);
        processEnd = bench::ProcessCpuSeconds(pid);
        threadsEnd = ThreadCpuSeconds(pid);
        xEnd = xServer ? bench::ProcessCpuSeconds(xServer) : -1;
        wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        return !ended && processEnd >= 0;
    }
    void report() const
    {
        Report("window_seconds", Seconds(wallSeconds));
        Report("cpu_seconds_window", Seconds(processEnd - processStart));
        if (xServer && xStart >= 0 && xEnd >= 0)
            Report("x_server_cpu_seconds_window", Seconds(xEnd - xStart));
        // Threads that ended within the window are missing from its end: the kinds do not add up
        // to the whole then.
        for (auto it = threadsEnd.cbegin(); it != threadsEnd.cend(); ++it)
            std::printf("bench: thread %s=%.2f\n", qPrintable(it.key()), it.value() - threadsStart.value(it.key()));
        Report("affinity", Affinity(pid));
        Report("cores_online", QString::number(sysconf(_SC_NPROCESSORS_ONLN)));
    }
};

void RecordPerf(const Arguments &args, qint64 pid)
{
    if (args.perfSeconds <= 0)
        return;
    const QString file = args.out + "/" + args.name + ".perf.data";
    const int code = QProcess::execute(QStringLiteral("perf"),
                                       {"record", "-q", "-g", "-F", "499", "-p", QString::number(pid), "-o", file, "--",
                                        "sleep", QString::number(args.perfSeconds)});
    Report("perf_data", code == 0 ? file : QStringLiteral("failed"));
}

int RunClient(const Arguments &args)
{
    TempProfile profile;
    // The screen-share mode (no mode question on arrival) and 30 frames a second, the highest the
    // encoding settings offer (a new profile has 25).
    QFile basic(profile.appConfigPath("basic/basic.ini"));
    if (!storeScreenShareMode(profile) || !basic.open(QIODevice::Append) ||
        basic.write(QByteArray("[Video]\nFPSInt=") + QByteArray::number(bench::FramesPerSecond) + "\n") <= 0)
        return Fail("the profile could not be stored");
    basic.close();
    StandinProgram standin(profile, {"--rtmp-url", args.url});
    if (!standin.waitReady(20000))
        return Fail("the stand-in server did not start");
    const auto requested = [&](const char *path) { return !standin.requestsTo(QString::fromLatin1(path)).isEmpty(); };

    QProcessEnvironment env = profile.environment();
    env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(args.out + "/" + args.name + ".client.log");
    if (!startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)))
        return Fail("the client did not start");
    const qint64 pid = client.processId();
    Report("client_pid", QString::number(pid));
    if (!waitFor([&] { return requested("course/student") || client.state() == QProcess::NotRunning; }, 120000) ||
        client.state() == QProcess::NotRunning)
        return Fail("the client did not open the lesson");

    // A loaded machine may still be laying the window out: the button is pressed once it stands
    // in the same place on two shots, and again only if no class start reached the server.
    QPoint start;
    const QString shot = args.name + "-before-class";
    const bool started = waitFor([&] {
        const QPoint first = findStartClassButton(QImage(takeScreenshot(shot)));
        start = findStartClassButton(QImage(takeScreenshot(shot)));
        if (start.isNull() || start != first)
            return false;
        ClickOnServer(start);
        // Away from the button, so that no hover or tool tip is left on the shared screen.
        MovePointerOnServer(QPoint(8, 1070));
        return waitFor([&] { return requested("plan/StartPlay"); }, 30000);
    }, 180000);
    if (!started)
        return Fail("the class did not start");

    Window window;
    window.open(pid);
    if (!window.close(args.seconds))
        return Fail("the client ended while streaming");
    window.report();
    RecordPerf(args, pid);
    takeScreenshot(args.name + "-in-class");

    // "class over", then the program goes; it is not measured any more.
    ClickOnServer(start);
    const bool ended = waitFor([&] { return requested("plan/ClosePlay"); }, 60000);
    Report("class_ended", ended ? "1" : "0");
    client.terminate();
    if (!client.waitForFinished(15000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    return ended ? 0 : 1;
}

int RunBare(const Arguments &args)
{
    // The client's own screen in its class, as the root window's picture, so that both encode the
    // same screen; the pointer where the client run left it. The X server resets, and forgets the
    // picture, when its last client goes: this connection stays until the end.
    const std::unique_ptr<Display, int (*)(Display *)> holder(XOpenDisplay(nullptr), XCloseDisplay);
    if (!args.screen.isEmpty()) {
        // ImageMagick's display ends with 1 once it has laid the picture on the root window; the
        // script compares both screens' brightness.
        if (QProcess::execute(QStringLiteral("display"), {"-window", "root", args.screen}) < 0)
            std::fprintf(stderr, "bench-client: ImageMagick's display could not be run\n");
    }
    MovePointerOnServer(QPoint(8, 1070));
    QProcess bare;
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // libobs keeps module files under the working folder and the configuration folder: its own.
    const QString home = args.out + "/" + args.name + "-home";
    QDir().mkpath(home + "/config");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    bare.setProcessEnvironment(env);
    bare.setWorkingDirectory(home);
    // It streams past the window (and perf's time), and stops by itself.
    const int streamSeconds = args.seconds + args.perfSeconds + 10;
    bare.start(binPath("bench-bare"), {"--source", "screen", "--url", args.url, "--key", args.name, "--seconds",
                                       QString::number(streamSeconds)});
    if (!bare.waitForStarted())
        return Fail("bench-bare did not start");
    QByteArray out;
    const bool streaming = waitFor([&] {
        out += bare.readAllStandardOutput();
        return out.contains("bench: setup output=") || bare.state() == QProcess::NotRunning;
    }, 60000) && bare.state() == QProcess::Running;
    if (!streaming)
        return Fail("bench-bare did not start streaming:\n" + QString::fromUtf8(out + bare.readAllStandardOutput()));

    Window window;
    window.open(bare.processId());
    const bool whole = window.close(args.seconds);
    if (whole) {
        window.report();
        RecordPerf(args, bare.processId());
        takeScreenshot(args.name + "-streaming");
    }
    bare.waitForFinished(streamSeconds * 1000 + 60000);
    out += bare.readAllStandardOutput();
    QFile log(args.out + "/" + args.name + ".bare.log");
    if (log.open(QIODevice::WriteOnly))
        log.write(out);
    // Its own figures, under names of their own.
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("bench: ") && !line.startsWith("bench: setup"))
            std::printf("bench: bare_%s\n", line.mid(7).constData());
    std::fflush(stdout);
    if (!whole)
        return Fail("bench-bare ended while streaming");
    return bare.exitStatus() == QProcess::NormalExit && bare.exitCode() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Arguments args;
    QString error;
    const bool parsed = bench::ParseNamedOptions(app.arguments(),
                                                 {{"--run", bench::Into(args.run)},
                                                  {"--url", bench::Into(args.url)},
                                                  {"--out", bench::Into(args.out)},
                                                  {"--name", bench::Into(args.name)},
                                                  {"--seconds", bench::Into(args.seconds)},
                                                  {"--perf-seconds", bench::Into(args.perfSeconds)},
                                                  {"--screen", bench::Into(args.screen)}},
                                                 error);
    if (!error.isEmpty())
        return Fail(error);
    if ((args.run != "client" && args.run != "bare") || args.url.isEmpty() || args.out.isEmpty() || args.name.isEmpty() ||
        args.seconds <= 0 || !parsed)
        return Fail("usage: bench-client --run client|bare --url RTMP-URL --out DIR --name NAME [--seconds N] "
                    "[--perf-seconds N] [--screen PICTURE]");
    QDir().mkpath(args.out);
    Report("program", args.run);
    return args.run == "client" ? RunClient(args) : RunBare(args);
}
