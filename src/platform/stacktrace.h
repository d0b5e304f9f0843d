#pragma once
// Stack traces of every thread of a process (the utility library's stack tracer). Traces come from
// gdb, or eu-stack when gdb is missing; both run as child processes that attach for a moment.

#include <QObject>
#include <QString>

class MZPStack : public QObject {   // any thread; pStack blocks up to the tool's time limit
    Q_OBJECT
public:
    explicit MZPStack(qint64 pid, QObject *parent = nullptr);
    void pStack();                       // collects the traces
    QString traces() const { return m_traces; }
    static constexpr int ToolTimeoutMs = 30000;

private:
    qint64 m_pid;
    QString m_traces;
};
