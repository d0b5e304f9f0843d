#pragma once
// A helper program the client starts and waits for, which must not outlive the client: before the
// program runs, the child asks the kernel for SIGKILL when the thread that started it ends, so a
// helper stuck on something still ends with a client that crashed or was killed. Start it from the
// GUI thread, which lives as long as the client. GUI thread only.

#include <QProcess>

namespace platform {

class HelperProcess : public QProcess {
public:
    explicit HelperProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;   // in the child, between fork and exec

private:
    const qint64 m_parentPid;
};

} // namespace platform
