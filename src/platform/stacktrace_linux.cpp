#include "platform/stacktrace.h"

#include <QProcess>
#include <QStandardPaths>

#include <sys/prctl.h>
#include <unistd.h>

static QString runTool(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, args);
    if (!tool.waitForStarted(5000))
        return QString();
    if (!tool.waitForFinished(MZPStack::ToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
    }
    return QString::fromLocal8Bit(tool.readAll());
}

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
