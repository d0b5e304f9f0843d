/*
 * Starts and watches the programs a test needs, gives them a throwaway profile, looks at the
 * screen they draw on, and measures the test process itself. A TempProfile's environment goes into
 * the launch helpers, so what they start reads and writes its settings under a temporary folder.
 * Results come back as text, pictures or ports that tests poll for: waitFor and screenshotWhen
 * keep serving this thread's events, while waitForPort blocks it. The measuring functions read the
 * kernel's /proc files, the allocator or the thread clock, and several of them speak only for the
 * thread that calls them.
 */
#include "testsupport.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QRandomGenerator>
#include <QtTest>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#ifdef VOREN_TEST_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdlib>
#include <utility>
#include <vector>

namespace testsupport {

// The variable wins over the folder compiled in; set but empty counts as not set.
QString buildDir()
{
    const QString env = qEnvironmentVariable("VOREN_BUILD_DIR");
    return env.isEmpty() ? QStringLiteral(VOREN_BUILD_DIR_DEFAULT) : env;
}

QString sourceDir()
{
    const QString env = qEnvironmentVariable("VOREN_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(VOREN_SOURCE_DIR_DEFAULT) : env;
}

QString binPath(const QString &program) { return buildDir() + "/bin/" + program; }

QString artifactsDir()
{
    // Runs side by side (one per faked date) keep their screenshots apart.
    const QString env = qEnvironmentVariable("VOREN_TEST_ARTIFACTS");
    const QString dir = env.isEmpty() ? buildDir() + "/test-artifacts" : env;
    // Made on every call, so a caller can write into the folder at once; a failure to create it is
    // not reported here.
    QDir().mkpath(dir);
    return dir;
}

TempProfile::TempProfile()
{
    QDir root(m_dir.path());
    root.mkpath("config");
    root.mkpath("runtime");
    root.mkpath("cache");
    // XDG_RUNTIME_DIR must belong to its user alone, and programs may refuse a folder that others
    // can enter.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString TempProfile::configHome() const { return m_dir.path() + "/config"; }
QString TempProfile::runtimeDir() const { return m_dir.path() + "/runtime"; }
// An empty name gives the settings folder itself, which is how StandinProgram creates it.
QString TempProfile::appConfigPath(const QString &name) const { return configHome() + "/ze-vovizi/" + name; }

// Starts from this process's own variables, so DISPLAY and the like still reach the child; only
// the four that lead to the user's folders are replaced.
QProcessEnvironment TempProfile::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome());
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    env.insert("XDG_CACHE_HOME", m_dir.path() + "/cache");
    env.insert("HOME", m_dir.path());
    return env;
}

// Nothing puts the old values back: everything this process starts later with its own environment
// inherits the profile too.
void TempProfile::applyToThisProcess() const
{
    const QProcessEnvironment env = environment();
    for (const char *key : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
        qputenv(key, env.value(key).toUtf8());
}

namespace {

// What ran past a limit: the program itself, or a child that never reached it (a copy of this
// process, stopped before its exec).
QByteArray describeStuck(const QProcess &proc, const char *what)
{
    // Works only while the process still exists, because its /proc entry goes with it. The exe
    // link shows whether the exec was reached: before it, the link still names this test program.
    // In a stat text such as "1234 (voren) S 1", section 2 is the state, "S".
    const QString procDir = QString("/proc/%1/").arg(proc.processId());
    return QString("\n(%1: %2, state %3, waiting in %4)\n")
        .arg(what)
        .arg(QFile::symLinkTarget(procDir + "exe"))
        .arg(QString::fromLatin1(readFile(procDir + "stat")).section(' ', 2, 2))
        .arg(QString::fromLatin1(readFile(procDir + "wchan")))
        .toUtf8();
}

} // namespace

// When the program does not start, only err is filled in. Otherwise elapsedMs runs from before the
// start to the end, including the time a kill takes.
RunResult runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                     const QString &workDir, int timeoutMs)
{
    RunResult result;
    QProcess proc;
    proc.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    QElapsedTimer clock;
    clock.start();
    proc.start(program, args);
    QByteArray stuck;
    if (!proc.waitForStarted(10000)) {
        // Still in the starting state after 10 s means the child hangs before its exec, so it is
        // described; a start that failed outright is no longer in that state and has its reason in
        // errorString.
        if (proc.state() != QProcess::NotRunning)
            stuck = describeStuck(proc, "not started after 10 s");
        proc.kill();
        proc.waitForFinished(5000);
        result.err = stuck.isEmpty() ? proc.errorString().toUtf8() : stuck;
        return result;
    }
    // The event loop is served meanwhile: a client under test in this process must not find its GUI
    // thread held (its watchdog ends it after 21 s).
    result.finished = waitFor([&proc] { return proc.state() == QProcess::NotRunning; }, timeoutMs);
    // Described before the kill, which would remove the state being reported. The text is added to
    // err below, so a failing test prints it with the program's own messages.
    if (!result.finished) {
        stuck = describeStuck(proc, "still running at the time limit");
        proc.kill();
        proc.waitForFinished(5000);
    }
    result.elapsedMs = clock.elapsed();
    result.exitCode = proc.exitCode();
    result.exitStatus = proc.exitStatus();
    result.out = proc.readAllStandardOutput();
    result.err = proc.readAllStandardError() + stuck;
    return result;
}

// Gives the index of the first matching line at or after `from`, or -1. To find the next box, pass
// the last result plus one. An empty title or text matches every box, and a negative `from` starts
// at the first line.
int modalLine(const QString &err, const QString &title, const QString &text, int from)
{
    const QStringList lines = err.split('\n');
    for (int i = qMax(from, 0); i < lines.size(); ++i)
        if (lines[i].startsWith("test: modal ") && lines[i].contains(title) && lines[i].contains(text))
            return i;
    return -1;
}

QStringList modalBoxes(const QString &err)
{
    QStringList boxes;
    for (const QString &line : err.split('\n'))
        if (line.startsWith("test: modal "))
            boxes << line;
    return boxes;
}

// Newest by name, not by file time: it takes the last in name order. That holds for names that
// differ in a stamp like "2024-01-09 10-00-00", which sorts before "2024-01-10 09-00-00".
QString newestFile(const QString &folder, const QStringList &nameFilters)
{
    const QStringList names = QDir(folder).entryList(nameFilters, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + "/" + names.last();
}

// A file that is missing, unreadable or empty gives the same empty result.
QByteArray readFile(const QString &path)
{
    if (path.isEmpty())   // a file not found (yet), as newestFile says it
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Occupies each name a program could build from the clock between 2 s ago and 120 s ahead, 123
// files in all. Each file holds its own path, so holdTheirPaths can tell later whether one was
// overwritten. NewOnly makes a name already in use a failure; the result is then empty, and the
// files made so far stay.
QStringList takeDatedNamesAroundNow(const QString &start, const QString &suffix)
{
    QStringList paths;
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -2; s <= 120; ++s) {
        const QString path = start + now.addSecs(s).toString("yyyy-MM-dd hh-mm-ss") + suffix;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(path.toUtf8()) != path.toUtf8().size())
            return {};
        paths << path;
    }
    return paths;
}

// An empty list passes, so check first that takeDatedNamesAroundNow returned something.
bool holdTheirPaths(const QStringList &paths)
{
    for (const QString &path : paths)
        if (readFile(path) != path.toUtf8())
            return false;
    return true;
}

QImage grabScreen()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // Set up before the error check because xcb_connect returns an object even when it fails, and
    // that one has to be disconnected too.
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return QImage();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || screen->root_depth != 24)
        return QImage();
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u), nullptr);
    // The reply is malloc'ed by xcb and belongs to the caller; free accepts the null of a failed
    // request.
    const auto release = qScopeGuard([reply] { free(reply); });
    // A depth of 24 comes as 32 bits a pixel, 0x00RRGGBB in this machine's order.
    if (!reply || xcb_get_image_data_length(reply) != width * height * 4)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    const auto *from = reinterpret_cast<const quint32 *>(xcb_get_image_data(reply));
    // The length check above guarantees rows without padding, so pixel (x, y) is at y * width + x.
    // The top byte is set to 0xff, as Format_RGB32 requires: 0x00112233 becomes 0xff112233.
    for (int y = 0; y < height; ++y) {
        auto *to = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[y * width + x] | 0xff000000u;
    }
    return image;
}

QString takeScreenshot(const QString &name)
{
    const QString path = artifactsDir() + "/" + name + ".png";
    // Removed first, so a failed grab does not leave an earlier picture to be taken for this one.
    QFile::remove(path);
    const QImage screen = grabScreen();
    // Little compression: these pictures are written many times a run and read back at once.
    return !screen.isNull() && screen.save(path, "PNG", 80) ? path : QString();
}

// At the time limit the last picture is returned although `ready` refused it, and it may be null,
// so the caller has to judge the result again. At least one picture is taken, whatever the limit.
QImage screenshotWhen(const QString &name, const std::function<bool(const QImage &)> &ready, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QString path = takeScreenshot(name);
        // Read back from the file, so `ready` judges just what is kept as the artefact, in one
        // fixed pixel format.
        const QImage shot = path.isEmpty() ? QImage() : QImage(path).convertToFormat(QImage::Format_RGB32);
        if ((!shot.isNull() && ready(shot)) || clock.elapsed() > timeoutMs)
            return shot;
        QTest::qWait(100);
    }
}

namespace {

// The kernel's range for ports it hands out itself (bind to 0, the local end of a connection).
std::pair<int, int> ephemeralPortRange()
{
    // The two numbers are separated by a tab; simplified() turns it into the single space that
    // split needs.
    const QList<QByteArray> fields = readFile("/proc/sys/net/ipv4/ip_local_port_range").simplified().split(' ');
    bool lowOk = false, highOk = false;
    const int low = fields.value(0).toInt(&lowOk), high = fields.value(1).toInt(&highOk);
    if (lowOk && highOk && low <= high)
        return {low, high};
    // Linux's default range, used when the file cannot be read or makes no sense.
    return {32768, 60999};
}

}   // namespace

// A port found free and given back is only free for a moment: in the kernel's own range any
// connection made meanwhile (by any program on the machine) may take it as its local end. So the
// port comes from outside that range, and a lock held until this process ends keeps every other
// test program that runs beside it from choosing the same one.
quint16 freeLoopbackPort()
{
    static std::vector<int> held;   // the locks live as long as the process
    const auto [ephemeralLow, ephemeralHigh] = ephemeralPortRange();
    // Takes the ports below the kernel's range if there is enough room there, otherwise those
    // above it. A range of 32768 to 60999 gives 10000 to 32767; 1024 to 60999 gives 61000 to
    // 65535; 1024 to 65535 leaves nothing, and the result is 0.
    const int low = ephemeralLow > 12000 ? 10000 : ephemeralHigh + 1;
    const int high = ephemeralLow > 12000 ? ephemeralLow - 1 : 65535;
    if (low > high)
        return 0;
    const QString lockDir = QString("%1/voren-test-ports-%2").arg(QDir::tempPath()).arg(::getuid());   // a folder each user can write
    QDir().mkpath(lockDir);
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The upper bound of bounded() is exclusive, hence the + 1.
        const int port = QRandomGenerator::global()->bounded(low, high + 1);
        const QByteArray lockPath = QFile::encodeName(QString("%1/%2").arg(lockDir).arg(port));
        // O_CLOEXEC keeps the descriptor out of programs started later; one that outlived this
        // process would otherwise go on holding the lock. The lock files are never deleted, as a
        // second process could then lock a new file of the same name.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        // flock also conflicts between two opens within one process, so a second call here cannot
        // return a port already given out.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QTcpServer probe;
        // The lock only binds programs that use it, so listening shows whether anything else has
        // the port. The probe closes on return, leaving the port for the caller.
        if (!probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            ::close(fd);
            continue;
        }
        held.push_back(fd);
        return static_cast<quint16>(port);
    }
    return 0;
}

// Each try makes a real connection and drops it, so the server sees a client that sends nothing.
// This thread's events are not served meanwhile.
bool waitForPort(quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

Daemon::Daemon(const QString &program, const QStringList &args, const QProcessEnvironment &env,
               const QString &workDir)
    : m_process(std::make_unique<TiedProcess>()), m_program(program), m_args(args)
{
    m_process->setProcessEnvironment(env);
    // The daemon's output goes straight to the test's own, so it cannot be read through m_process.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!workDir.isEmpty())
        m_process->setWorkingDirectory(workDir);
}

Daemon::~Daemon() { stop(); }

// Port 0 means there is none to wait for. Both waits get the full timeout, so the call can take
// twice as long. If the port never opens, the process keeps running until stop() or the
// destructor.
bool Daemon::start(quint16 waitPort, int timeoutMs)
{
    m_process->start(m_program, m_args);
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    return waitPort == 0 || waitForPort(waitPort, timeoutMs);
}

// Asks with a termination signal and kills only after 5 s, so the daemon can clean up. Calling it
// again does no harm.
void Daemon::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

// Port 0 leaves the choice to the program; waitReady reads from its output what it chose. The
// constructor does not wait, so waitReady has to succeed before requestsTo, which uses the port
// found there.
StandinProgram::StandinProgram(const TempProfile &profile, const QStringList &extraArgs)
{
    QDir().mkpath(profile.appConfigPath(""));
    m_process.start(binPath("standin-server"), QStringList{"--port", "0", "--ws-port", "0", "--configure-client",
                                                           profile.appConfigPath("global.ini")} + extraArgs);
}

StandinProgram::~StandinProgram()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool StandinProgram::waitReady(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Output may arrive in pieces, so it is gathered in m_out and searched whole each time. A
    // program that exits ends the wait early.
    while (clock.elapsed() < timeoutMs && m_process.state() != QProcess::NotRunning) {
        m_out += m_process.readAllStandardOutput();
        const QString out = QString::fromUtf8(m_out);
        const auto match = QRegularExpression("http-port=(\\d+)").match(out);
        const auto day = QRegularExpression("today=(\\d{4}-\\d{2}-\\d{2})\n").match(out);
        if (match.hasMatch() && m_out.contains("ws-port=") && day.hasMatch()) {
            m_httpPort = match.captured(1).toUShort();
            m_today = QDate::fromString(day.captured(1), Qt::ISODate);
            return true;
        }
        m_process.waitForReadyRead(100);
    }
    return false;
}

// Runs an event loop until the answer is in, so other slots of this thread may run during the
// call. A failed request also gives an empty array, the same as no matching request.
QJsonArray StandinProgram::requestsTo(const QString &path)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/__recorded").arg(m_httpPort))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QJsonArray matching;
    for (const QJsonValue &record : QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray())
        if (record.toObject().value("path").toString() == path)
            matching.append(record);
    reply->deleteLater();
    return matching;
}

// Replaces the whole of basic.ini, dropping any other settings in it.
bool storeScreenShareMode(const TempProfile &profile)
{
    QDir().mkpath(profile.appConfigPath("basic"));
    QFile basic(profile.appConfigPath("basic/basic.ini"));
    return basic.open(QIODevice::WriteOnly) && basic.write("[Preview]\nCurrentMode=SCREEN_SHARE_MODE\n") > 0;
}

bool startClient(QProcess &client, const QProcessEnvironment &env, const QStringList &args)
{
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(buildDir() + "/bin");
    // The client ends with the test: one left behind by a test that was killed would keep its
    // global hot keys and windows on the shared display.
    client.start(QStringLiteral("setpriv"), QStringList{"--pdeathsig", "KILL", "--", binPath("voren")} + args);
    // Only tells that setpriv started. It then becomes the client by exec, keeping the process id;
    // a missing client shows as an early exit. Linux ties the death signal to the thread that
    // started the child, so that thread has to outlive the client.
    return client.waitForStarted();
}

QStringList webLaunchArguments(const QString &userName, const QString &token, int courseId, int classId, int planId)
{
    return {"--user_name", userName, "--user_token", token, "--course_id", QString::number(courseId), "--class_id",
            QString::number(classId), "--plan_id", QString::number(planId)};
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    // One last look, for a condition that came true during the final wait; with a timeout of 0 it
    // is the only one.
    return condition();
}

qint64 terminationTakenMs(const QString &clientLog, const QTime &sent)
{
    const auto line = QRegularExpression("(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d): A termination signal came").match(clientLog);
    if (!line.hasMatch())
        return -1;
    // The log line has a time but no date. Sent at 23:59:59.900 and logged at 00:00:00.150 gives
    // -86399750, which is more than half a day back, so a day is added: 250 ms.
    qint64 takenMs = sent.msecsTo(QTime::fromString(line.captured(1), "hh:mm:ss.zzz"));
    if (takenMs < -43200000)
        takenMs += 86400000;   // taken after midnight
    return takenMs;
}

// Joins every pixel close to the button's blue, in a strip near the top and right of x = 300, into
// one box and returns its centre. Nothing else of that blue may be in the strip, or the centre
// shifts. A box no more than 30 wide or 10 high gives a null point.
QPoint findStartClassButton(const QImage &screen)
{
    QRect box;
    for (int y = 30; y < 160 && y < screen.height(); ++y)
        for (int x = 300; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (qAbs(c.red() - 24) < 12 && qAbs(c.green() - 143) < 12 && qAbs(c.blue() - 238) < 12)
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
        }
    return box.width() > 30 && box.height() > 10 ? box.center() : QPoint();
}

double residentMib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 25600 pages of 4096 bytes are 100 MiB.
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

qint64 heapInUse()
{
#ifdef VOREN_TEST_UNDER_ASAN
    // The sanitizer replaces malloc, so glibc's own counters would miss its allocations.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped separately and counted in hblkhd, not in uordblks, so both are
    // needed.
    return qint64(info.uordblks + info.hblkhd);
#endif
}

double peakResidentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmHWM: 102400 kB" gives 100.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writing 5 sets the peak back to the present resident size, so peakResidentMib then speaks for
// what follows.
bool resetPeakResident()
{
    QFile references(QStringLiteral("/proc/self/clear_refs"));
    return references.open(QIODevice::WriteOnly) && references.write("5") == 1;
}

// Counts only time the calling thread spent on a core; take the difference of two readings made in
// the same thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Lets two runs share a test's rows: "only" takes those that convert through the office, "none"
// the others, so each row runs in exactly one of them. Unset runs all, and any other value aborts
// rather than quietly running the wrong set.
bool officeRowHere(bool convertsThroughTheOffice)
{
    const QByteArray rows = qgetenv("VOREN_TEST_OFFICE");
    if (rows == "only")
        return convertsThroughTheOffice;
    if (rows == "none")
        return !convertsThroughTheOffice;
    if (!rows.isEmpty())
        qFatal("VOREN_TEST_OFFICE is \"only\", \"none\" or not set, not \"%s\"", rows.constData());
    return true;
}

double threadRunDelayMs()
{
    // "<on a core> <waiting for a core> <slices>", in ns, of the thread that reads it
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/thread-self/schedstat");
    const QList<QByteArray> fields = stats.readAll().split(' ');
    // The second field is the time spent ready but waiting for a core: 2500000 ns gives 2.5.
    return fields.size() < 2 ? 0.0 : fields[1].toDouble() / 1e6;
}

void OwnTimer::start()
{
    m_wall.start();
    m_startDelayMs = threadRunDelayMs();
}

// Wall time less the time spent waiting for a core, so a busy machine does not count against the
// code measured. With 120 ms passed and the delay grown from 5 to 25 ms, the result is 100. Call
// it in the thread that called start(), since the delay is kept per thread.
qint64 OwnTimer::elapsedMs() const
{
    return qint64(double(m_wall.nsecsElapsed()) / 1e6 - (threadRunDelayMs() - m_startDelayMs));
}

bool threadWaits(qint64 tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // A thread's name may itself hold spaces and brackets, so the state is looked for after the
    // last bracket: in "42 (a) b) S 1" it is the S. S is an ordinary sleep, D one that signals do
    // not interrupt.
    const int end = stat.lastIndexOf(')');
    return end > 0 && end + 2 < stat.size() && (stat[end + 2] == 'S' || stat[end + 2] == 'D');
}

namespace {

// Threads of this process but the calling one that carry `name`.
int threadsNamed(const QByteArray &name)
{
    const QString self = QString::number(qint64(syscall(SYS_gettid)));
    int count = 0;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QString("/proc/self/task/%1/comm").arg(task));
        // The kernel keeps at most 15 characters of a thread's name, so a longer `name` would
        // match nothing. A thread that ends during the loop fails to open and is left out.
        if (task != self && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace

int soundLoopThreads() { return threadsNamed("threaded-ml"); }

// A new thread inherits its creator's name, so those never given their own usually still carry the
// main thread's, which /proc/self/comm holds. Returns -1 if that cannot be read.
int unnamedThreads()
{
    QFile own(QStringLiteral("/proc/self/comm"));
    if (!own.open(QIODevice::ReadOnly))
        return -1;
    return threadsNamed(own.readAll().trimmed());
}

// Each channel is compared by itself and the tolerance is included: 24 against 30 passes with 6
// and fails with 5. Alpha is ignored.
bool Near(const QColor &seen, int r, int g, int b, int tolerance)
{
    return std::abs(seen.red() - r) <= tolerance && std::abs(seen.green() - g) <= tolerance &&
           std::abs(seen.blue() - b) <= tolerance;
}

bool Near(const QColor &seen, const QColor &expected, int tolerance)
{
    return Near(seen, expected.red(), expected.green(), expected.blue(), tolerance);
}

// Reads three bytes, in the order red, green, blue.
bool Near(const uchar *rgb, int r, int g, int b, int tolerance)
{
    return Near(QColor(rgb[0], rgb[1], rgb[2]), r, g, b, tolerance);
}

} // namespace testsupport
