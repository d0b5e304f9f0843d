#include "scenes/documents/officeconverter.h"

#include "scenes/documents/imagefiles.h"
#include "scenes/documents/outsidelinks.h"

#include <platform/testhooks.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <obs.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int ConversionTimeLimitMs = 120000;
constexpr const char *HeldDocumentName = "held.fodp";

// How long a kept office that runs may take to show its pipe and lock file before the job is handed
// over all the same.
int ReadyWaitMs() { return testhooks::OfficeReadyMs(45000); }

// A killed office leaves its pipe behind; no other office answers on it.
void RemoveLeftoverPipe(const QString &pipe)
{
    const QByteArray name = QFile::encodeName(pipe);
    struct stat info;
    if (::lstat(name.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
        ::unlink(name.constData());
}

// Ends this user's processes whose command line names folder: the office a crashed run kept there
// and its launcher, by their ids.
void EndProcessesNaming(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder) + '/';
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid <= 1 || pid == qint64(::getpid()) ||
            QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != ::getuid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(name)) {
            blog(LOG_INFO, "ending process %lld a previous run's presentation converter left", pid);
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

// The converter's profile settings: a presentation may link pictures on other machines or in the
// teacher's files, and documents may carry links to update. Nothing is fetched or read for them;
// only what the document itself holds is converted. The office refuses the picture links of
// documents it does not trust (ppt, pptx, flat XML), but not those of a zipped OpenDocument file,
// which it follows as it opens the package: every document loses its outside links before the
// office sees it (DocumentWithoutOutsideLinks).
const char *const ClosedProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
</oor:items>
)";

bool WriteProfile(const QString &profile)
{
    const QString user = QDir(profile).filePath(QStringLiteral("user"));
    QFile settings(QDir(user).filePath(QStringLiteral("registrymodifications.xcu")));
    return QDir().mkpath(user) && settings.open(QIODevice::WriteOnly) &&
           settings.write(ClosedProfileSettings) == qint64(qstrlen(ClosedProfileSettings)) && settings.flush();
}

// The converter runs in a process group of its own: its launcher starts the real office program as a
// child, which would keep running (and converting) after the launcher alone was killed. It stays in
// our session: the scheduler shares the processor between sessions, and an office in a new one was
// held seconds at a time behind a busy client (a 9 s conversion not done in two minutes).
class GroupProcess : public QProcess {
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// Ends the converter whatever happened: on success, at the time limit, or when the thread leaves.
struct ConverterProcess {
    GroupProcess process;
    ~ConverterProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            if (process.processId() > 0)
                ::kill(-pid_t(process.processId()), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Runs this thread's events until `done` holds, the deadline passes or the conversion is cancelled.
// `done` is looked at whenever a watched folder changes or a signal it wakes on fires, and every
// 100 ms besides: cancelling only sets a flag, and an office that ends sends us no signal.
class ConditionWait {
public:
    explicit ConditionWait(std::function<bool()> done) : m_done(std::move(done))
    {
        QObject::connect(&m_tick, &QTimer::timeout, &m_loop, [this] { Check(); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_loop, [this] { Check(); });
    }
    void Watch(const QString &folder) { m_watcher.addPath(folder); }
    template <typename Sender, typename Signal> void WakeOn(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] { Check(); });
    }
    // Whether `done` held before the deadline (false at once on cancel).
    bool Until(const QDeadlineTimer &deadline)
    {
        m_deadline = deadline;
        if (!Over()) {
            m_tick.start(100);
            m_loop.exec();
            m_tick.stop();
        }
        return m_done() && !ConversionCancelled();
    }

private:
    bool Over() const { return m_done() || ConversionCancelled() || m_deadline.hasExpired(); }
    void Check()
    {
        if (Over())
            m_loop.quit();
    }

    std::function<bool()> m_done;
    QDeadlineTimer m_deadline;
    QEventLoop m_loop;
    QTimer m_tick;
    QFileSystemWatcher m_watcher;
};

// The smallest presentation: the kept office holds it open, since an office with no document left
// quits after the first job handed to it.
const char *const HeldPresentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation><draw:page draw:name="p1"/></office:presentation></office:body></office:document>
)";

bool WriteFile(const QString &path, const char *text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text)) && file.flush();
}

// The office kept for the session: its launcher (leader of a process group of its own) and our
// folder holding its profile and the held document. Guarded by KeptMutex(); ended on every failure,
// when the converter program or the temporary folder changes, and at quit.
class KeptConverter {
public:
    ~KeptConverter() { End(); }

    // Whether the kept office was started from program under the current temporary folder and runs.
    bool Serves(const QString &program)
    {
        return launcher > 0 && program == m_program && root == QDir::tempPath() && QFileInfo(folder).isDir() &&
               Running();
    }

    // Whether an office was started, or kept from an earlier conversion; the folder is kept even
    // when an office that ended on its own is started again, as its profile is set up already.
    bool Start(const QString &program)
    {
        if (launcher > 0 && !Serves(program))
            End();
        if (launcher > 0)
            return true;
        if (folder.isEmpty() || m_program != program || root != QDir::tempPath() || !QFileInfo(folder).isDir()) {
            End();
            QTemporaryDir made(QDir::tempPath() + QStringLiteral("/voren-converter-XXXXXX"));
            if (!made.isValid())
                return false;
            made.setAutoRemove(false);
            folder = made.path();
            root = QDir::tempPath();
            m_program = program;
            if (!OfficeConverter::MarkFolder(folder) || !WriteProfile(ProfileFolder()) ||
                !WriteFile(HeldDocument(), HeldPresentation)) {
                End();
                return false;
            }
        }
        return Spawn();
    }

    // Whether the kept office listens on its pipe and holds its document (it writes the document's
    // lock file as it opens it). A launcher started before the pipe would become a second office on
    // the same profile; a job handed over before the document is open leaves the office with no
    // document when it is done, and the office quits.
    bool Ready() const
    {
        struct stat info;
        return launcher > 0 && ::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
               QFileInfo::exists(OfficeConverter::HeldDocumentLock(folder));
    }

    // Whether the kept office still runs; one that ended on its own is reaped with what it left.
    bool Running()
    {
        if (launcher <= 0)
            return false;
        siginfo_t info = {};
        if (::waitid(P_PID, id_t(launcher), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
            return true;
        Stop();
        return false;
    }

    // Ends the office and everything it started, and removes our folder.
    void End()
    {
        Stop();
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        folder.clear();
        m_program.clear();
        root.clear();
    }

    QString ProfileUrl() const { return QUrl::fromLocalFile(ProfileFolder()).toString(); }
    QString Folder() const { return folder; }
    QString Pipe() const { return PipePath(); }

    // Whether offices of this program are waited for until they show they are ready. One that did
    // not show it in time once names its pipe or lock file otherwise, and would cost every later
    // conversion the whole wait; kept across restarts of the office, for the session.
    bool WaitsForReady(const QString &program) const { return program != m_unreadyProgram; }
    void NeverReady(const QString &program) { m_unreadyProgram = program; }
    static std::atomic<pid_t> runningLauncher;   // for the end at quit, which may not get the lock

private:
    QString ProfileFolder() const { return QDir(folder).filePath(QStringLiteral("profile")); }
    QString HeldDocument() const { return QDir(folder).filePath(QLatin1String(HeldDocumentName)); }

    QString PipePath() const { return OfficeConverter::PipePath(ProfileUrl()); }

    // No shell: the launcher and its arguments as a list, in a process group of its own (in our
    // session, as GroupProcess), with nothing of ours open but /dev/null.
    bool Spawn()
    {
        const QByteArray program = QFile::encodeName(m_program);
        const QList<QByteArray> arguments = {program,
                                             ("-env:UserInstallation=" + ProfileUrl()).toUtf8(),
                                             "--headless",
                                             "--invisible",
                                             "--norestore",
                                             "--nolockcheck",
                                             "--nologo",
                                             QFile::encodeName(HeldDocument())};
        std::vector<char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(const_cast<char *>(argument.constData()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int failed = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) {
            blog(LOG_WARNING, "presentation converter could not be started: %s", strerror(failed));
            return false;
        }
        launcher = pid;
        runningLauncher = pid;
        pipe = PipePath();
        blog(LOG_INFO, "presentation converter started (process %d)", int(pid));
        return true;
    }

    // Ends the launcher's process group (the office it started is in it) and reaps the launcher.
    void Stop()
    {
        if (launcher > 0) {
            ::kill(-launcher, SIGKILL);
            int status = 0;
            while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
            }
            runningLauncher = 0;
        }
        launcher = 0;
        if (!pipe.isEmpty())
            RemoveLeftoverPipe(pipe);
        pipe.clear();
    }

    pid_t launcher = 0;
    QString m_program;
    QString root;     // the temporary folder it was made under
    QString folder;   // ours: profile/ and the held document
    QString pipe;
    QString m_unreadyProgram;
};

std::atomic<pid_t> KeptConverter::runningLauncher{0};

QMutex &KeptMutex()
{
    static QMutex mutex;
    return mutex;
}

KeptConverter &Kept()
{
    static KeptConverter kept;
    return kept;
}

// At quit the kept office goes with the application object. A conversion still holding the lock
// then is ended by its process group alone; its thread removes the folder when it lets go.
void EndKeptConverter()
{
    if (KeptMutex().tryLock(2000)) {
        Kept().End();
        KeptMutex().unlock();
    } else if (const pid_t pid = KeptConverter::runningLauncher.load(); pid > 0) {
        ::kill(-pid, SIGKILL);
    }
}
enum class Route { Failed, HandOver, OwnProfile };

// How this conversion reaches an office. An office started now sets itself up while this
// conversion runs beside it on a profile of its own; one started earlier is waited for and given
// the job. One still not ready after a slow start's time has a pipe or lock file we did not foresee;
// the launcher then finds the office itself.
Route ReachKeptOffice(const QString &program, const QDeadlineTimer &deadline)
{
    KeptConverter &kept = Kept();
    if (!kept.Serves(program))
        return kept.Start(program) ? Route::OwnProfile : Route::Failed;
    if (kept.WaitsForReady(program)) {
        const int readyWaitMs = ReadyWaitMs();
        ConditionWait ready([&kept] { return kept.Ready() || !kept.Running(); });
        ready.Watch(kept.Folder());
        ready.Watch(QFileInfo(kept.Pipe()).path());
        if (!ready.Until(std::min(deadline, QDeadlineTimer(readyWaitMs)))) {
            if (ConversionCancelled() || deadline.hasExpired()) {
                blog(LOG_WARNING, "presentation converter did not start in time; ended");
                return Route::Failed;
            }
            blog(LOG_WARNING, "presentation converter not ready after %d ms; not waited for again", readyWaitMs);
            kept.NeverReady(program);
        }
    }
    return kept.Running() ? Route::HandOver : Route::OwnProfile;
}

// The profile URL the launcher runs with: the kept office's, or a closed one of this conversion's.
QString ProfileFor(Route route, const QTemporaryDir &work)
{
    if (route == Route::HandOver)
        return Kept().ProfileUrl();
    const QString ownProfile = work.filePath(QStringLiteral("profile"));
    if (!WriteProfile(ownProfile)) {
        blog(LOG_WARNING, "presentation conversion: cannot write the converter's profile");
        return QString();
    }
    return QUrl::fromLocalFile(ownProfile).toString();
}

// The copy the office opens, under the work folder's "in".
QString CopyWithoutOutsideLinks(const QString &document, const QTemporaryDir &work)
{
    const QString in = work.filePath(QStringLiteral("in"));
    const QString copy = QDir().mkpath(in) ? DocumentWithoutOutsideLinks(document, QDir(in).filePath(QFileInfo(document).fileName()))
                                           : QString();
    if (copy.isEmpty())
        blog(LOG_WARNING, "presentation conversion: cannot write the presentation's copy");
    return copy;
}

// Whether the launcher converted the input into outDir before the deadline (false at once on
// cancel). No shell: the program and its arguments as a list; the input is our own temporary copy.
bool RunOffice(const QString &program, const QString &profileUrl, const QString &input, const QString &outDir,
               const QDeadlineTimer &deadline)
{
    ConverterProcess converter;
    QProcess &process = converter.process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + profileUrl, QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir,
                          input});
    process.setProcessChannelMode(QProcess::MergedChannels);
    ConditionWait finished([&process] { return process.state() == QProcess::NotRunning; });
    finished.WakeOn(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start();
    return process.waitForStarted(10000) && finished.Until(deadline);
}

// Runs the conversion on the route found. A kept office can stop answering the jobs handed to it
// (its launcher then never returns, while an office started afterwards converts the same document):
// it gets half the time, and is then ended, and the conversion runs on a profile of its own.
bool Convert(Route route, const QString &program, const QString &input, const QString &outDir,
             const QTemporaryDir &work, const QDeadlineTimer &deadline)
{
    if (route == Route::HandOver) {
        const QDeadlineTimer handOver = std::min(deadline, QDeadlineTimer(OfficeConverter::TimeLimitMs() / 2));
        if (RunOffice(program, ProfileFor(route, work), input, outDir, handOver))
            return true;
        if (ConversionCancelled() || deadline.hasExpired()) {
            blog(LOG_WARNING, "presentation conversion did not finish in time; ended");
            return false;
        }
        blog(LOG_WARNING, "presentation converter kept for the session did not convert in time; ended, "
                          "converting without it");
        Kept().End();
        route = Route::OwnProfile;
    }
    const QString profileUrl = ProfileFor(route, work);
    if (profileUrl.isEmpty())
        return false;
    if (!RunOffice(program, profileUrl, input, outDir, deadline)) {
        blog(LOG_WARNING, "presentation conversion did not finish in time; ended");
        return false;
    }
    return true;
}

} // namespace

OfficeConverter::OfficeConverter()
{
    while (!KeptMutex().tryLock(100)) {
        if (ConversionCancelled())
            return;
    }
    m_hasTurn = true;
    static bool endAtQuit = false;
    if (!endAtQuit && QCoreApplication::instance()) {
        qAddPostRoutine(EndKeptConverter);
        endAtQuit = true;
    }
}

OfficeConverter::~OfficeConverter()
{
    if (!m_hasTurn)
        return;
    m_work.reset();
    if (!m_keep)
        Kept().End();
    KeptMutex().unlock();
}

QString OfficeConverter::ToPdf(const QString &document)
{
    const QString program = Program();
    const QDeadlineTimer deadline(TimeLimitMs());
    // The copy first: a document refused never waits for the office, and leaves the kept one as it was.
    m_work = std::make_unique<QTemporaryDir>();
    const QString input = m_work->isValid() ? CopyWithoutOutsideLinks(document, *m_work) : QString();
    if (input.isEmpty()) {
        m_keep = true;
        return QString();
    }
    const Route route = ReachKeptOffice(program, deadline);
    if (route == Route::Failed)
        return QString();
    const QString outDir = m_work->filePath(QStringLiteral("out"));
    if (!QDir().mkpath(outDir) || !Convert(route, program, input, outDir, *m_work, deadline))
        return QString();
    const QString pdf = QDir(outDir).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".pdf"));
    return QFileInfo(pdf).isFile() ? pdf : QString();
}

QString OfficeConverter::Program()
{
    const QByteArray forced = qgetenv("VOREN_SOFFICE");
    if (!forced.isEmpty())
        return QString::fromLocal8Bit(forced);
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool OfficeConverter::Installed()
{
    const QFileInfo program(Program());
    return !program.filePath().isEmpty() && program.isFile() && program.isExecutable();
}

int OfficeConverter::TimeLimitMs()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("VOREN_SOFFICE_TIMEOUT_MS", &ok);
    return ok && forced > 0 ? forced : ConversionTimeLimitMs;
}

bool OfficeConverter::MarkFolder(const QString &folder) { return MarkOwnFolder(folder); }

// Its name holds the hex digits of the MD5 of the profile's URL in UTF-16, each byte without a
// leading zero, under /tmp (or /var/tmp), as LibreOffice names it.
QString OfficeConverter::PipePath(const QString &profileUrl)
{
    QByteArray utf16;
    for (const QChar c : profileUrl) {
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    QString hash;
    for (const char byte : QCryptographicHash::hash(utf16, QCryptographicHash::Md5))
        hash += QString::number(uchar(byte), 16);
    const QString dir = ::access("/tmp", W_OK) == 0 ? QStringLiteral("/tmp") : QStringLiteral("/var/tmp");
    return QStringLiteral("%1/OSL_PIPE_%2_SingleOfficeIPC_%3").arg(dir).arg(::getuid()).arg(hash);
}

QString OfficeConverter::HeldDocumentLock(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".~lock.%1#").arg(QLatin1String(HeldDocumentName)));
}

void OfficeConverter::SweepLeftovers()
{
    if (!TemporaryFolderUsable())
        return;
    const QDir temp(QDir::tempPath());
    const QStringList folders = temp.entryList({QString::fromLatin1(FolderPrefix) + QLatin1Char('*')},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : folders) {
        const QString path = temp.absoluteFilePath(name);
        if (!MarkedByEndedRun(path))
            continue;
        EndProcessesNaming(path);
        RemoveLeftoverPipe(PipePath(QUrl::fromLocalFile(QDir(path).filePath(QStringLiteral("profile"))).toString()));
        QDir(path).removeRecursively();
    }
}
