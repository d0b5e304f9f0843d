#include "platform/helperprocess.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

HelperProcess::HelperProcess(QObject *parent) : QProcess(parent), m_parentPid(::getpid()) {}

void HelperProcess::setupChildProcess()
{
    // Only calls that are safe after the fork of a threaded program. A client gone before the
    // request took effect would leave the helper behind, so it does not run.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != m_parentPid)
        ::_exit(127);
}

} // namespace platform
