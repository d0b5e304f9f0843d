#include "platform/stacktrace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxTraceBytes = 8 * 1024 * 1024;

// The tool stops every thread of the process it attaches to, the one waiting for it included. So
// its output goes to a file, never to a pipe that a stopped thread would have to drain, and its time
// limit is kept by a process outside ours ("timeout" kills it), not by a timer of a stopped thread.
QString runTool(const QString &program, const QStringList &args)
{
    QTemporaryFile output(QDir::tempPath() + QStringLiteral("/voren-stack-XXXXXX.txt"));
    if (!output.open())
        return QString();
    output.close();

    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(output.fileName(), QIODevice::Truncate);
    const int limitS = MZPStack::ToolTimeoutMs / 1000;
    const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
    if (!timeout.isEmpty())
        tool.start(timeout, QStringList{QStringLiteral("-s"), QStringLiteral("KILL"), QString::number(limitS), program} + args);
    else
        tool.start(program, args);
    if (!tool.waitForStarted(5000))
        return QString();
    if (!tool.waitForFinished(MZPStack::ToolTimeoutMs + 5000)) {
        tool.kill();
        tool.waitForFinished(2000);
    }
    QFile result(output.fileName());
    if (!result.open(QIODevice::ReadOnly))
        return QString();
    QString traces = QString::fromLocal8Bit(result.read(MaxTraceBytes));
    if (!result.atEnd())
        traces += QStringLiteral("\n[stack traces cut at %1 bytes]\n").arg(MaxTraceBytes);
    return traces;
}

} // namespace

MZPStack::MZPStack(qint64 pid, QObject *parent) : QObject(parent), m_pid(pid) {}

void MZPStack::pStack()
{
    // With Yama's ptrace scope 1 a child may only attach to us when we allow it explicitly.
    if (m_pid == ::getpid())
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

    const QString pid = QString::number(m_pid);
    const QString gdb = QStandardPaths::findExecutable("gdb");
    if (!gdb.isEmpty()) {
        m_traces = runTool(gdb, {"-batch", "-nx", "-p", pid, "-ex", "thread apply all bt"});
        if (!m_traces.isEmpty())
            return;
    }
    const QString euStack = QStandardPaths::findExecutable("eu-stack");
    if (!euStack.isEmpty()) {
        m_traces = runTool(euStack, {"-p", pid});
        if (!m_traces.isEmpty())
            return;
    }
    m_traces = QStringLiteral("No stack traces: neither gdb nor eu-stack could attach to process %1.\n").arg(pid);
}
