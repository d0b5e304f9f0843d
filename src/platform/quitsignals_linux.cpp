/*
 * The signal handler only puts a byte into a pipe; a socket notifier on the read end does the rest
 * from the event loop, where logging and Qt calls are allowed.
 */
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <util/base.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

static int signalPipe[2] = {-1, -1};

static void onTerminate(int)
{
    // write() is async-signal-safe; a log or Qt call here could deadlock on a lock the interrupted
    // thread holds.
    const char byte = 1;
    ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    (void)ignored;
}

void QuitOnTerminateSignals(QCoreApplication *app, std::function<void()> beforeQuit)
{
    // Once the pipe exists, a further call changes nothing and its beforeQuit is dropped.
    // O_NONBLOCK lets the read loop below end on an empty pipe.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [beforeQuit] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        blog(LOG_INFO, "A termination signal came: the client quits");
        if (beforeQuit)
            beforeQuit();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace platform
