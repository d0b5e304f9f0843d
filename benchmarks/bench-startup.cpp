// One run of the start-up benchmark (scripts/bench-startup.sh), on the X display it is started on:
// the real client launched from the portal into lesson 501 of the stand-in server program (signed
// in by token, the screen-share mode stored so no mode question waits), and how long its GUI thread
// stays away from its event loop from the start until the lecture window has settled.
// The measurement is from outside: the client's launch command server is a WebSocket server on the
// GUI thread, and Qt answers a WebSocket ping there when the event loop reads the socket. This
// program connects as a page of this machine as soon as the server listens, and pings every
// --ping-ms (default 20). A ping's wait for its answer is a stretch the GUI thread spent away
// (short of the truth by less than the ping interval); the gap between two answers while pings
// were waiting bounds it from above. The first connection's handshake is answered there too, and
// counts as a ping sent when the connection was asked for.
// The lecture window is settled when the lesson has been opened (the stand-in saw the student list
// asked for) and then --settle-ms (default 3000) passed without a wait over 100 ms (at most 60 s).
// Prints "bench: key=value" lines; every wait over --report-ms (default 100) as
// "bench: stretch at=<ms since start> wait=<ms> gap=<ms> cpu=<ms of the GUI thread's CPU time in it>".
// --program PATH starts another build of the client (its modules and data beside it as in the
// build tree) in place of the build's bin/voren.
// Usage: bench-startup --out DIR --name NAME [--ping-ms 20] [--settle-ms 3000] [--report-ms 100]
//                      [--program PATH]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>

#include <testsupport.h>

#include "benchoptions.h"

#include <algorithm>
#include <cstdio>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int QuietStretchMs = 100;   // a wait longer than this holds off "settled"
constexpr int LimitMs = 60000;

struct Arguments {
    QString out;
    QString name;
    int pingMs = 20;
    int settleMs = 3000;
    int reportMs = 100;
    QString program;   // the client program; empty: the build's
};

void Report(const char *key, const QString &value)
{
    std::printf("bench: %s=%s\n", key, qPrintable(value));
    std::fflush(stdout);
}

int Fail(const QString &why)
{
    std::fprintf(stderr, "bench-startup: %s\n", qPrintable(why));
    return 1;
}

// The CPU time a thread has had so far, in ms (the scheduler's own count); -1 when it is gone.
double ThreadCpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double ns = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? ns / 1e6 : -1;
}

// Pings the launch command server and keeps what the answers tell.
class Pinger : public QObject {
public:
    // pid: the client, whose GUI thread's CPU time in each stretch is told beside its length (on a
    // busy machine the stretch is longer than the work in it).
    Pinger(quint16 port, int intervalMs, const QElapsedTimer &clock, qint64 pid)
        : m_port(port), m_clock(clock), m_pid(pid)
    {
        // A page of this machine: the server accepts it with no allowed origins configured.
        m_socket = new QWebSocket(QStringLiteral("http://127.0.0.1"), QWebSocketProtocol::VersionLatest, this);
        connect(m_socket, &QWebSocket::connected, this, [this] {
            const qint64 now = m_clock.elapsed();
            if (m_connectedAt < 0)
                m_connectedAt = now;
            // The handshake is answered on the GUI thread too: its wait counts as a ping's.
            const double cpuMs = ThreadCpuMs(m_pid);
            Answer(m_openedAt, now, now - m_openedAt, true,
                   cpuMs >= 0 && m_openedCpuMs >= 0 ? cpuMs - m_openedCpuMs : -1);
            m_lastAnswerCpuMs = cpuMs;
        });
        connect(m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray &payload) { Answered(payload); });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &Pinger::Tick);
        m_timer.start();
    }

    qint64 connectedAt() const { return m_connectedAt; }
    qint64 longestWait() const { return m_longestWait; }
    qint64 longestWaitAt() const { return m_longestWaitAt; }
    qint64 longestGap() const { return m_longestGap; }
    double longestWaitCpuMs() const { return m_longestWaitCpuMs; }
    qint64 lastLongWaitEnd() const { return m_lastLongWaitEnd; }
    int answers() const { return m_answers; }
    // The wait of the oldest ping still unanswered (0 when none waits).
    qint64 pendingWait() const { return m_sent.isEmpty() ? 0 : m_clock.elapsed() - m_sent.first(); }
    void setReportMs(int ms) { m_reportMs = ms; }
    void stop() { m_timer.stop(); m_socket->abort(); }

private:
    void Tick()
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            const quint64 sequence = ++m_sequence;
            m_sent.insert(sequence, m_clock.elapsed());
            m_socket->ping(QByteArray::number(sequence));
        } else if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            // Not listening yet (or the connection was lost): ask again.
            m_sent.clear();
            m_openedAt = m_clock.elapsed();
            m_openedCpuMs = ThreadCpuMs(m_pid);
            m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_port)));
        }
    }

    void Answered(const QByteArray &payload)
    {
        const qint64 now = m_clock.elapsed();
        const double cpuMs = ThreadCpuMs(m_pid);
        const auto it = m_sent.find(payload.toULongLong());
        if (it == m_sent.end())
            return;
        const qint64 sentAt = it.value();
        const quint64 sequence = it.key();
        // Answers come in order: every ping sent before this one is answered by now.
        while (!m_sent.isEmpty() && m_sent.firstKey() <= sequence)
            m_sent.erase(m_sent.begin());
        const qint64 wait = now - sentAt;
        // A ping went out within an interval of the last answer and waited until now: the loop
        // answered nothing in between (an upper bound of the stretch).
        const qint64 gap = sentAt - m_lastAnswer <= m_timer.interval() ? now - m_lastAnswer : wait;
        // Pings sent before the last answer came in the same batch as it: that stretch is told.
        const bool newStretch = sentAt >= m_lastAnswer;
        // The GUI thread's CPU time since the answer before (which was at most an interval before the
        // ping): a little more than its work in the stretch.
        const double stretchCpuMs = cpuMs >= 0 && m_lastAnswerCpuMs >= 0 ? cpuMs - m_lastAnswerCpuMs : -1;
        Answer(sentAt, now, gap, newStretch, stretchCpuMs);
        m_lastAnswerCpuMs = cpuMs;
    }


    // One answer, to a ping (or the handshake) sent at sentAt.
    void Answer(qint64 sentAt, qint64 now, qint64 gap, bool newStretch, double stretchCpuMs)
    {
        const qint64 wait = now - sentAt;
        ++m_answers;
        if (newStretch && wait > m_longestWait) {
            m_longestWait = wait;
            m_longestWaitAt = sentAt;
            m_longestWaitCpuMs = stretchCpuMs;
        }
        if (newStretch)
            m_longestGap = std::max(m_longestGap, gap);
        if (wait > QuietStretchMs)
            m_lastLongWaitEnd = now;
        if (newStretch && wait > m_reportMs)
            std::printf("bench: stretch at=%lld wait=%lld gap=%lld cpu=%.0f\n", static_cast<long long>(sentAt),
                        static_cast<long long>(wait), static_cast<long long>(gap), stretchCpuMs);
        m_lastAnswer = now;
    }

    const quint16 m_port;
    const QElapsedTimer &m_clock;
    const qint64 m_pid;
    QWebSocket *m_socket;
    QTimer m_timer;
    QMap<quint64, qint64> m_sent;   // sequence -> sent at, of the pings not answered yet
    quint64 m_sequence = 0;
    qint64 m_connectedAt = -1;
    qint64 m_lastAnswer = 0;
    qint64 m_openedAt = 0;
    double m_openedCpuMs = -1;
    double m_lastAnswerCpuMs = -1, m_longestWaitCpuMs = -1;
    qint64 m_longestWait = 0, m_longestWaitAt = 0, m_longestGap = 0, m_lastLongWaitEnd = 0;
    int m_answers = 0;
    int m_reportMs = 100;
};

int Run(const Arguments &args)
{
    TempProfile profile;
    if (!storeScreenShareMode(profile))
        return Fail("the profile could not be stored");
    StandinProgram standin(profile);
    if (!standin.waitReady(20000))
        return Fail("the stand-in server did not start");

    const quint16 port = freeLoopbackPort();
    QProcessEnvironment env = profile.environment();
    env.insert("VOREN_TEST_COMMAND_PORT", QString::number(port));
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(args.out + "/" + args.name + ".client.log");
    QElapsedTimer clock;
    clock.start();
    bool started = false;
    if (args.program.isEmpty()) {
        started = startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501));
    } else {
        // Another build of the client (to compare two), started as startClient starts the build's.
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(QFileInfo(args.program).absolutePath());
        client.start(QStringLiteral("setpriv"), QStringList{"--pdeathsig", "KILL", "--", args.program} +
                                                     webLaunchArguments("demo", DemoToken, 101, 201, 501));
        started = client.waitForStarted();
    }
    if (!started)
        return Fail("the client did not start");
    Pinger pinger(port, args.pingMs, clock, client.processId());
    pinger.setReportMs(args.reportMs);

    qint64 openedAt = -1;
    const auto settled = [&] {
        if (client.state() == QProcess::NotRunning)
            return true;
        if (openedAt < 0) {
            if (standin.requestsTo(QStringLiteral("course/student")).isEmpty())
                return false;
            openedAt = clock.elapsed();
        }
        const qint64 quietSince = std::max(openedAt, pinger.lastLongWaitEnd());
        return pinger.pendingWait() < QuietStretchMs && clock.elapsed() - quietSince >= args.settleMs;
    };
    const bool done = waitFor(settled, LimitMs);
    pinger.stop();
    if (client.state() == QProcess::NotRunning)
        return Fail("the client ended during its start");
    client.terminate();
    if (!client.waitForFinished(15000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    if (!done || openedAt < 0)
        return Fail(openedAt < 0 ? "the client did not open the lesson" : "the lecture window did not settle");
    if (pinger.connectedAt() < 0 || pinger.answers() == 0)
        return Fail("the launch command server never answered");
    Report("first_answer_ms", QString::number(pinger.connectedAt()));
    Report("lesson_opened_ms", QString::number(openedAt));
    Report("settled_ms", QString::number(clock.elapsed()));
    Report("answers", QString::number(pinger.answers()));
    Report("longest_wait_ms", QString::number(pinger.longestWait()));
    Report("longest_wait_at_ms", QString::number(pinger.longestWaitAt()));
    Report("longest_gap_ms", QString::number(pinger.longestGap()));
    Report("longest_wait_cpu_ms", QString::number(pinger.longestWaitCpuMs(), 'f', 0));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Arguments args;
    QString error;
    const bool parsed = bench::ParseNamedOptions(app.arguments(),
                                                 {{"--out", bench::Into(args.out)},
                                                  {"--name", bench::Into(args.name)},
                                                  {"--ping-ms", bench::Into(args.pingMs)},
                                                  {"--settle-ms", bench::Into(args.settleMs)},
                                                  {"--report-ms", bench::Into(args.reportMs)},
                                                  {"--program", bench::PathInto(args.program)}},
                                                 error);
    if (!error.isEmpty())
        return Fail(error);
    if (args.out.isEmpty() || args.name.isEmpty() || args.pingMs <= 0 || args.settleMs < 0 || !parsed)
        return Fail("usage: bench-startup --out DIR --name NAME [--ping-ms 20] [--settle-ms 3000] [--report-ms 100] [--program PATH]");
    QDir().mkpath(args.out);
    return Run(args);
}
