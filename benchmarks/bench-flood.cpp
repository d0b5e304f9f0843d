// Roster-flood benchmark, run by hand through scripts/bench-channel.sh (FLOOD=roster|visitors): the
// real client, launched from the portal into lesson 501 of an in-process stand-in server whose class
// holds 5,000 pupils, while the stand-in pushes the lesson prepared frames of signal entries:
//   roster    --frames (100) frames of --entries (100,000) online, offline and hand-up entries of
//             the 5,000 pupils, two sessions each at most, --rate (2) frames a second;
//   visitors  --entries (20,000) people no roster names come online, in --frames (20) frames over
//             --frames / --rate seconds (rate 10: 2 s); they have profiles the look-ups find.
// It notes the client's resident memory every 250 ms (before the flood, its peak, and --after-s
// (30) seconds after the last frame) and the longest stretch its GUI thread stayed away from its
// event loop, from outside: a thread of this program pings the client's launch command server (a
// WebSocket server on the GUI thread, whose pings Qt answers there) every --ping-ms (100).
// Prints "bench: key=value" lines and every wait over 200 ms as "bench: stretch ...", with the
// moment its ping went out on the system's monotonic clock (sent_at_ms), by which a profile of the
// client taken on that clock (perf record -k CLOCK_MONOTONIC) finds the work that held it.
// Usage: bench-flood [--mode roster|visitors] [--frames N] [--entries N] [--rate R] [--after-s S]
//                    [--ping-ms MS] [--program PATH]

#include <clientconfig.h>
#include <messagerelay.h>
#include <standinserver.h>
#include <testsupport.h>

#include "benchoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <atomic>
#include <cstdio>
#include <mutex>


using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int PlanId = 501;
constexpr int ClassId = 201;
constexpr int Pupils = 5000;
constexpr int FirstPupil = 40001;
constexpr int FirstVisitor = 60001;
constexpr int ReportMs = 200;

struct Arguments {
    QString mode = QStringLiteral("roster");
    int frames = -1;
    int entries = -1;
    double rate = -1;
    int afterS = 30;
    int pingMs = 100;
    QString program;
};

void Report(const char *key, const QString &value)
{
    std::printf("bench: %s=%s\n", key, qPrintable(value));
    std::fflush(stdout);
}

int Fail(const QString &why)
{
    std::fprintf(stderr, "bench-flood: %s\n", qPrintable(why));
    return 1;
}

double RssMib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Pings the launch command server from its own thread, so the stand-in's work on the main thread
// never delays an answer's reading. A ping's wait for its answer is a stretch the client's GUI
// thread spent away (short of the truth by less than the interval).
class Pinger : public QObject {
public:
    Pinger(quint16 port, int intervalMs) : m_port(port), m_intervalMs(intervalMs) {}

    void begin()   // in its thread
    {
        m_clock.start();
        m_socket = new QWebSocket(QStringLiteral("http://127.0.0.1"), QWebSocketProtocol::VersionLatest, this);
        connect(m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray &payload) { answered(payload); });
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer->start(m_intervalMs);
    }
    bool connected() const { return m_connected; }
    // The longest wait since the last reset, and how many waits were over ReportMs.
    qint64 takeLongest(int *over)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *over = m_over;
        const qint64 longest = std::max(m_longest, m_sent.isEmpty() ? 0 : m_clock.elapsed() - m_sent.first());
        m_longest = 0;
        m_over = 0;
        return longest;
    }

private:
    void tick()
    {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_connected = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            const quint64 sequence = ++m_sequence;
            m_sent.insert(sequence, m_clock.elapsed());
            m_socket->ping(QByteArray::number(sequence));
        } else if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_connected = false;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.clear();
            m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_port)));
        }
    }
    void answered(const QByteArray &payload)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = m_clock.elapsed();
        const auto it = m_sent.find(payload.toULongLong());
        if (it == m_sent.end())
            return;
        const qint64 sentAt = it.value();
        const qint64 wait = now - sentAt;
        const quint64 sequence = it.key();
        while (!m_sent.isEmpty() && m_sent.firstKey() <= sequence)
            m_sent.erase(m_sent.begin());
        // Pings sent before the last answer came in the same batch as it: that stretch is told.
        if (sentAt >= m_lastAnswer) {
            m_longest = std::max(m_longest, wait);
            if (wait > ReportMs) {
                ++m_over;
                std::printf("bench: stretch wait=%lld sent_at_ms=%lld\n", static_cast<long long>(wait),
                            static_cast<long long>(m_clock.msecsSinceReference() + sentAt));
                std::fflush(stdout);
            }
        }
        m_lastAnswer = now;
    }

    const quint16 m_port;
    const int m_intervalMs;
    QWebSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    std::atomic<bool> m_connected{false};
    std::mutex m_mutex;   // guards what follows
    QMap<quint64, qint64> m_sent;
    quint64 m_sequence = 0;
    qint64 m_longest = 0;
    qint64 m_lastAnswer = 0;
    int m_over = 0;
};

bool CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

QJsonObject ReadJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool WriteJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(object).toJson()) > 0;
}

// The stand-in's fixtures with class 201 of 5,000 pupils and `visitors` people on no roster.
bool MakeFixtures(const QString &dir, int visitors)
{
    if (!CopyFolder(standin::StandinServer::defaultFixturesDir(), dir))
        return false;
    QJsonObject students = ReadJson(dir + "/students.json");
    QJsonArray list = students.value("students").toArray();
    QJsonArray roster;
    const auto person = [](int uid, const QString &name) {
        return QJsonObject{{"uid", QString::number(uid)}, {"name", name}, {"token", QString::asprintf("%05x", uid & 0xfffff)},
                           {"small", ""}, {"medium", ""}, {"mobile", "139" + QString::number(uid)}};
    };
    for (int i = 0; i < Pupils; ++i) {
        list.append(person(FirstPupil + i, QStringLiteral("Pupil %1").arg(i)));
        roster.append(QString::number(FirstPupil + i));
    }
    for (int i = 0; i < visitors; ++i)
        list.append(person(FirstVisitor + i, QStringLiteral("Visitor %1").arg(i)));
    students.insert("students", list);
    QJsonObject courses = ReadJson(dir + "/courses.json");
    QJsonArray classes = courses.value("classes").toArray();
    for (int i = 0; i < classes.size(); ++i) {
        QJsonObject one = classes.at(i).toObject();
        if (one.value("classId").toInt() == ClassId) {
            one.insert("students", roster);
            classes.replace(i, one);
        }
    }
    courses.insert("classes", classes);
    return WriteJson(dir + "/students.json", students) && WriteJson(dir + "/courses.json", courses);
}

// One frame as the channel pushes it: a JSON array of signal entries, made as text.
QString SignalEntry(int id, int uid, int token, int code, const char *content)
{
    return QString::asprintf("{\"c\":\"%s\",\"ct\":%d,\"mt\":\"signal\",\"ss\":%d,\"uf\":%d,\"uff\":\"%05x\"}",
                             content, code, id, uid, token);
}

QString RosterFrame(int entries, quint32 *seed, int *id)
{
    const auto next = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
        return *seed >> 8;
    };
    QString frame;
    frame.reserve(entries * 96);
    frame += QLatin1Char('[');
    for (int i = 0; i < entries; ++i) {
        const int uid = FirstPupil + int(next() % Pupils);
        const int token = 1 + int(next() % 2);
        static const char *const kinds[] = {"online", "offline", "ask"};
        const int kind = int(next() % 3);
        if (i > 0)
            frame += QLatin1Char(',');
        frame += SignalEntry(++*id, uid, token, kind == 2 ? 1002 : 1006, kinds[kind]);
    }
    frame += QLatin1Char(']');
    return frame;
}

QString VisitorFrame(int from, int count, int *id)
{
    QString frame = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            frame += QLatin1Char(',');
        frame += SignalEntry(++*id, from + i, 1, 1006, "online");
    }
    frame += QLatin1Char(']');
    return frame;
}

int Run(const Arguments &args)
{
    const bool roster = args.mode == QLatin1String("roster");
    const int frames = args.frames > 0 ? args.frames : roster ? 100 : 20;
    const int entries = args.entries > 0 ? args.entries : roster ? 100000 : 20000;
    const double rate = args.rate > 0 ? args.rate : roster ? 2.0 : 10.0;

    TempProfile profile;
    if (!storeScreenShareMode(profile))
        return Fail("the profile could not be stored");
    const QString fixtures = profile.root() + "/fixtures";
    if (!MakeFixtures(fixtures, roster ? 0 : entries))
        return Fail("the fixtures could not be made");
    standin::StandinOptions options;
    options.fixturesDir = fixtures;
    standin::StandinServer server(options);
    QString error;
    if (!server.start(&error))
        return Fail("the stand-in server did not start: " + error);
    if (!standin::ConfigureClient(profile.appConfigPath("global.ini"), server, QString(), nullptr))
        return Fail("global.ini could not be written");
    bool joined = false;
    QObject::connect(&server.relay(), &standin::MessageRelay::lessonJoined, [&](int planId, int, bool lecturer) {
        joined = joined || (planId == PlanId && lecturer);
    });

    const quint16 port = freeLoopbackPort();
    QProcessEnvironment env = profile.environment();
    env.insert("VOREN_TEST_COMMAND_PORT", QString::number(port));
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(profile.root() + "/client.log");
    bool started = false;
    const QStringList launch = webLaunchArguments("demo", DemoToken, 101, ClassId, PlanId);
    if (args.program.isEmpty()) {
        started = startClient(client, env, launch);
    } else {
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(QFileInfo(args.program).absolutePath());
        client.start(QStringLiteral("setpriv"), QStringList{"--pdeathsig", "KILL", "--", args.program} + launch);
        started = client.waitForStarted();
    }
    if (!started)
        return Fail("the client did not start");
    const qint64 pid = client.processId();

    QThread pingThread;
    auto *pingerObject = new Pinger(port, args.pingMs);
    Pinger &pinger = *pingerObject;
    pinger.moveToThread(&pingThread);
    pingThread.start();
    QMetaObject::invokeMethod(&pinger, [&pinger] { pinger.begin(); }, Qt::QueuedConnection);
    const auto finish = qScopeGuard([&] {
        QMetaObject::invokeMethod(pingerObject, [pingerObject] { delete pingerObject; }, Qt::BlockingQueuedConnection);
        pingThread.quit();
        pingThread.wait();
        client.terminate();
        if (!client.waitForFinished(15000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });
    Q_UNUSED(finish)

    if (!waitFor([&] { return joined && pinger.connected(); }, 120000))
        return Fail("the client did not join the lesson");
    // The lecture window settles: its roster loaded and painted, the page up.
    int over = 0;
    waitFor([] { return false; }, 15000);
    pinger.takeLongest(&over);
    const double before = RssMib(pid);
    Report("rss_before_mib", QString::number(before, 'f', 0));

    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, RssMib(pid)); });
    sampler.start(250);

    // A few different roster frames, made before the flood and sent in turn.
    quint32 seed = 12345;
    int id = 0;
    QStringList prepared;
    if (roster) {
        for (int i = 0; i < std::min(frames, 8); ++i)
            prepared << RosterFrame(entries, &seed, &id);
    } else {
        const int each = (entries + frames - 1) / frames;
        for (int i = 0; i < frames; ++i)
            prepared << VisitorFrame(FirstVisitor + i * each, std::min(each, entries - i * each), &id);
    }
    Report("frame_bytes", QString::number(prepared.first().toUtf8().size()));
    pinger.takeLongest(&over);

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i) {
        waitFor([&] { return clock.elapsed() >= qint64(i * 1000.0 / rate); }, 60000);
        if (server.relay().pushFrame(PlanId, prepared.at(i % prepared.size())) != 1)
            return Fail(QStringLiteral("frame %1 reached no client").arg(i));
    }
    const qint64 lastAt = clock.elapsed();
    Report("flood_s", QString::number(lastAt / 1000.0, 'f', 1));
    waitFor([&] { return client.state() == QProcess::NotRunning; }, args.afterS * 1000);
    if (client.state() == QProcess::NotRunning)
        return Fail("the client ended during the flood");
    const double after = RssMib(pid);
    const qint64 longest = pinger.takeLongest(&over);
    Report("rss_peak_mib", QString::number(peak, 'f', 0));
    Report(qPrintable(QStringLiteral("rss_after_%1s_mib").arg(args.afterS)), QString::number(after, 'f', 0));
    Report("longest_wait_ms", QString::number(longest));
    Report("waits_over_200ms", QString::number(over));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Arguments args;
    QString error;
    const bool parsed = bench::ParseNamedOptions(app.arguments(),
                                                 {{"--mode", bench::Into(args.mode)},
                                                  {"--frames", bench::Into(args.frames)},
                                                  {"--entries", bench::Into(args.entries)},
                                                  {"--rate", bench::Into(args.rate)},
                                                  {"--after-s", bench::Into(args.afterS)},
                                                  {"--ping-ms", bench::Into(args.pingMs)},
                                                  {"--program", bench::PathInto(args.program)}},
                                                 error);
    if (!error.isEmpty())
        return Fail(error);
    if ((args.mode != "roster" && args.mode != "visitors") || !parsed)
        return Fail("usage: bench-flood [--mode roster|visitors] [--frames N] [--entries N] [--rate R] [--after-s S] "
                    "[--ping-ms MS] [--program PATH]");
    return Run(args);
}
