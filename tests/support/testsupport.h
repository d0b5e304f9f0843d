#pragma once
// Shared harness of the test executables: private profile folders, the client as a subprocess,
// screenshots of the virtual display and helper daemons on free loopback ports.

#include <QColor>
#include <QDate>
#include <QElapsedTimer>
#include <QTime>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <platform/helperprocess.h>

#include <functional>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOREN_TEST_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define VOREN_TEST_UNDER_TSAN 1
#endif
#endif

namespace testsupport {

// Whether this program runs under AddressSanitizer, whose allocator and quarantine make some work
// several times dearer and keep freed memory resident.
#ifdef VOREN_TEST_UNDER_ASAN
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
// Whether it runs under ThreadSanitizer, whose run-time slows every access of our code many times:
// that run looks for races, and the pace of real-time work is the other builds' to check.
#ifdef VOREN_TEST_UNDER_TSAN
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

QString buildDir();                       // the build tree the tests belong to
QString sourceDir();
QString binPath(const QString &program);  // buildDir()/bin/<program>
QString artifactsDir();                   // buildDir()/test-artifacts or $VOREN_TEST_ARTIFACTS, made on demand

// A private home for one test: XDG config, runtime and cache folders in a temporary directory.
class TempProfile {
public:
    TempProfile();
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString configHome() const;                       // XDG_CONFIG_HOME
    QString runtimeDir() const;                       // XDG_RUNTIME_DIR (0700)
    QString appConfigPath(const QString &name) const; // configHome()/ze-vovizi/<name>
    QProcessEnvironment environment() const;          // system env with the folders set
    void applyToThisProcess() const;                  // for tests that run the code in-process
private:
    QTemporaryDir m_dir;
};

struct RunResult {
    bool finished = false;      // false: killed after the time limit
    int exitCode = -1000;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
};

// Runs a program to its end (or kills it after timeoutMs), serving the event loop meanwhile.
RunResult runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                     const QString &workDir = QString(), int timeoutMs = 30000);

// Exit code of a process as the client returns it: -1 from main shows up as 255.
constexpr int exitCodeOf(int code) { return code & 0xff; }

// The client run with VOREN_TEST_CLOSE_BOXES_MS logs each modal window on stderr as
//   test: modal "<window title>" "<label | label ...>"
// Message boxes carry their title as a label of their own, so both texts are looked for on one line.
// modalLine: index of the first such line from line `from` on with both texts; -1 when none.
int modalLine(const QString &err, const QString &title, const QString &text, int from = 0);
QStringList modalBoxes(const QString &err);   // every such line, in order

// Newest file in a folder (by name, which sorts dated names by time); empty when none.
QString newestFile(const QString &folder, const QStringList &nameFilters = {});
QByteArray readFile(const QString &path);

// Files "<start><yyyy-MM-dd hh-mm-ss><suffix>" for every local second from just before now to two
// minutes on, each holding its own path: whatever second the code under test reads, that dated
// name is taken. Empty when one could not be made (a name that is there already included).
QStringList takeDatedNamesAroundNow(const QString &start, const QString &suffix);
// Whether each of those files still holds its own path, neither truncated nor replaced.
bool holdTheirPaths(const QStringList &paths);

// The whole X screen, read from the server; null when there is none.
QImage grabScreen();
// Screenshot of the whole X display into artifactsDir()/<name>.png; returns the path or empty.
QString takeScreenshot(const QString &name);
// A screenshot (in RGB32) taken again and again, this process's events running in between, until
// `ready` holds for it or the time is up; then the last one. Null when none could be taken.
QImage screenshotWhen(const QString &name, const std::function<bool(const QImage &)> &ready, int timeoutMs = 20000);

quint16 freeLoopbackPort();
// Polls until something accepts TCP connections on 127.0.0.1:port.
bool waitForPort(quint16 port, int timeoutMs = 10000);

// A QProcess whose program ends with this test program however that ends (a failed set-up, a
// crash, abort(), _exit(), SIGKILL): the client's own helper process, which the kernel ends when
// the thread that started it ends, so start these from the main thread.
using TiedProcess = platform::HelperProcess;

// A helper program run for the length of a test; stopped (SIGTERM, then SIGKILL) on destruction,
// and ended with the test program whatever becomes of it (TiedProcess).
class Daemon {
public:
    Daemon(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
           const QString &workDir = QString());
    ~Daemon();
    bool start(quint16 waitPort = 0, int timeoutMs = 10000);
    void stop();
    QProcess &process() { return *m_process; }
private:
    std::unique_ptr<QProcess> m_process;
    QString m_program;
    QStringList m_args;
};

// The stand-in server program on free loopback ports, writing its addresses into the profile's
// global.ini ("--configure-client"); stopped on destruction, and ended with the test program.
class StandinProgram {
public:
    explicit StandinProgram(const TempProfile &profile, const QStringList &extraArgs = {});
    ~StandinProgram();
    bool waitReady(int timeoutMs = 10000);   // true once it has told its ports and its day
    quint16 httpPort() const { return m_httpPort; }
    // The day its lessons' dates were resolved against ("today" of the fixtures), which the
    // clock may have left since.
    QDate today() const { return m_today; }
    // The requests it received for an API path (records of "/__recorded"), in arrival order.
    QJsonArray requestsTo(const QString &path);

private:
    TiedProcess m_process;
    QByteArray m_out;
    quint16 m_httpPort = 0;
    QDate m_today;
};

// Starts the client program of the build tree in its own folder; false when it did not start.
// The profile's stored lecture mode is screen sharing, so the client asks no mode question on arrival.
bool storeScreenShareMode(const TempProfile &profile);
bool startClient(QProcess &client, const QProcessEnvironment &env, const QStringList &args);
// The options of a launch from the portal into a lesson.
QStringList webLaunchArguments(const QString &userName, const QString &token, int courseId, int classId, int planId);

// Runs the event loop until the condition holds (true) or the time is up (its last value).
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// How long after `sent` the client's GUI thread took a termination signal, by the line it logs then
// ("A termination signal came") and the log's clock (this machine's); -1 when the log has no such line.
qint64 terminationTakenMs(const QString &clientLog, const QTime &sent);

// Centre of the lecture window's blue "start class" button in the top band of a screenshot; null
// when not found.
QPoint findStartClassButton(const QImage &screen);

// This process's resident memory, in MiB.
double residentMib();
// Bytes of the heap in use: glibc's count, or the sanitizer allocator's when that one serves.
qint64 heapInUse();
// Its peak since the last resetPeakResident(), in MiB (the kernel's high-water mark, which no
// sampling misses); 0 when it cannot be read.
double peakResidentMib();
// Starts a new peak from the present resident memory; false when the kernel does not allow it.
bool resetPeakResident();
// The calling thread's CPU time, in ms: on a busy machine wall time also holds the waits for a core.
double threadCpuMs();
// How long the calling thread has waited, runnable, for a core to run on (the kernel's scheduler
// statistics), in ms. Wall time less this is the time it would have taken on an idle machine: its
// own work plus its real waits (a lock, a join, a reply), which is what a pause bound is about.
double threadRunDelayMs();
// Wall time less the calling thread's waits for a core since start(): a pause of the thread's own
// making, however many programs share the machine.
class OwnTimer {
public:
    void start();
    qint64 elapsedMs() const;
private:
    QElapsedTimer m_wall;
    double m_startDelayMs = 0;
};
// Whether the thread of this process (its kernel id) waits: asleep or in an uninterruptible wait.
bool threadWaits(qint64 tid);
// Threads of this process that run a PulseAudio threaded main loop, by the name the library gives
// them: a sound-server stream has one from its opening to its release.
int soundLoopThreads();
// Threads of this process, besides the calling one, that nobody named: they carry the name of the
// program, as the threads our code starts do (Qt and the libraries name theirs).
int unnamedThreads();

// Whether a row belongs to this run of its program. A program of which only some rows convert
// presentations through the office program has two runs (OFFICE_FUNCTIONS in its registration):
// one holds the converting rows alone and takes the office's turn (VOREN_TEST_OFFICE=only), the
// other one every other row (none), so the rest runs beside other programs' conversions. Without
// the variable a run holds every row.
bool officeRowHere(bool convertsThroughTheOffice);

// Whether a colour seen on the screen or in a frame is within tolerance of the expected one in each
// of red, green and blue: scaling, blending and encoding move colours a little.
bool Near(const QColor &seen, const QColor &expected, int tolerance);
bool Near(const QColor &seen, int r, int g, int b, int tolerance);
// The same for a pixel of three bytes in red, green, blue order.
bool Near(const uchar *rgb, int r, int g, int b, int tolerance);

} // namespace testsupport
