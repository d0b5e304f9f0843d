// The servers a test program starts for its fixtures (nginx, PulseAudio, the stand-in) end with
// that program however it ends: killed, crashed, aborted, exited without its destructors, or
// through a failed set-up. One left behind would hold its port, its recordings and a core, and a
// suite on a busy machine would slowly fill with them.
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <signal.h>

using namespace testsupport;

namespace {

struct ProcessInfo {
    qint64 pid = 0;
    QByteArray name;
};

// "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
bool readStat(qint64 pid, QByteArray *name, char *state, qint64 *parent)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    *name = text.mid(open + 1, close - open - 1);
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

QList<ProcessInfo> childrenOf(qint64 parent)
{
    QList<ProcessInfo> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QByteArray name;
        char state = 0;
        qint64 ppid = 0;
        if (isPid && readStat(pid, &name, &state, &ppid) && ppid == parent)
            children << ProcessInfo{pid, name};
    }
    return children;
}

// Gone, or a zombie that nobody reaped yet: either way it no longer runs.
bool hasEnded(qint64 pid)
{
    QByteArray name;
    char state = 0;
    qint64 ppid = 0;
    return !readStat(pid, &name, &state, &ppid) || state == 'Z' || state == 'X';
}

} // namespace

class TestFixtureServers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serversEndWithTheirProgram_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("bySignal");   // how the holder itself ended
        QTest::newRow("killed") << QString() << true;
        QTest::newRow("aborted") << "abort" << true;
        QTest::newRow("crashed") << "crash" << true;
        QTest::newRow("exit() without destructors") << "exit" << false;
        QTest::newRow("_exit()") << "_exit" << false;
        QTest::newRow("failed set-up") << "fail" << false;
    }
    void serversEndWithTheirProgram()
    {
        QFETCH(QString, end);
        QFETCH(bool, bySignal);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIXTURE_HOLDER_END", end);
        env.insert("QTEST_DISABLE_STACK_DUMP", "1");   // no debugger run before a crashed holder ends
        if (end == "crash") {   // the crash is the point of the row, not a finding of the sanitizer build
            const QString options = env.value("ASAN_OPTIONS");
            env.insert("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "handle_segv=0");
        }
        QProcess holder;
        holder.setProcessEnvironment(env);
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(binPath("fixtureholder"), QStringList());
        QVERIFY(holder.waitForStarted(10000));
        QByteArray output;
        QList<ProcessInfo> servers;
        // Whatever happens below, nothing of this test outlives it.
        const auto reap = qScopeGuard([&] {
            if (holder.state() != QProcess::NotRunning) {
                holder.kill();
                holder.waitForFinished(10000);
            }
            for (const ProcessInfo &server : qAsConst(servers))
                if (!hasEnded(server.pid))
                    ::kill(pid_t(server.pid), SIGKILL);
        });
        QVERIFY2(waitFor([&] {
                     output += holder.readAll();
                     return output.contains("fixtures ready\n") || holder.state() == QProcess::NotRunning;
                 }, 60000), output.constData());
        QVERIFY2(output.contains("fixtures ready\n"), output.constData());

        servers = childrenOf(holder.processId());
        QStringList names;
        for (const ProcessInfo &server : qAsConst(servers))
            names << QString::fromUtf8(server.name);
        names.sort();
        QCOMPARE(names, QStringList({"nginx", "pulseaudio", "standin-server"}));

        if (end.isEmpty())
            ::kill(pid_t(holder.processId()), SIGKILL);
        else
            holder.write("end\n");
        QVERIFY2(holder.waitForFinished(30000), output.constData());
        output += holder.readAll();
        QVERIFY2((holder.exitStatus() == QProcess::CrashExit) == bySignal, output.constData());
        for (const ProcessInfo &server : qAsConst(servers))
            QVERIFY2(waitFor([&] { return hasEnded(server.pid); }, 30000),
                     qPrintable(QString("%1 (%2) still runs").arg(QString::fromUtf8(server.name)).arg(server.pid)));
    }
};

QTEST_GUILESS_MAIN(TestFixtureServers)
#include "tst_fixtureservers.moc"
